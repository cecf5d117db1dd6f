# sum
        .text
main:   li $t0, 10
        addi $t1, $zero, 0x1F
loop:   beq $t0, $zero, done
        .asciiz "hi\n"
