# TODO: split modules
variable "region" {
  type    = string
  default = "eu-west-1"
}
resource "aws_instance" "web" {
  count = 2
  tags  = { Name = "web-${count.index}-x\t%{ if var.prod }prod%{ endif }" }
  ami   = lookup(var.amis, var.region, null) // pick
  user_data = <<-EOT
    echo ${var.region}
  EOT
  ratio = 0.5 > 1 ? true : false
}
