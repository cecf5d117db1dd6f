dnl a comment
define(`greet', `Hello $1')
ifelse(1, 1, `yes', `no')
# hash comment
