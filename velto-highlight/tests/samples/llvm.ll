; a function
define i32 @main(i32 %argc) #0 {
entry:
  %x = add nsw i32 %argc, 42
  ret i32 %x
}
!0 = !{!"clang"}
