! free form comment
program demo
  implicit none
  integer :: i = 42
  real(8) :: x = 1.5d0
  if (i > 0 .and. .true.) print *, 'it''s', sqrt(x)
end program demo
