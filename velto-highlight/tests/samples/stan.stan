#include common.stan
data {
  int<lower=0> N;
  vector[N] y; // observations
}
parameters {
  real mu;
  real<lower=0> sigma; /* TODO: prior */
}
model {
  y ~ normal(mu, sigma);
  target += std_normal_lpdf(mu) + 1e-3 * 2;
  print("mu = ", exp(mu));
}
