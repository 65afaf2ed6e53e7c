! A minimal Fortran host: calls integral through the quorvel module and
! prints the worked example's outputs (the README's "Use from Fortran" has
! the commands that build it).
program worked_example
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_double
  use quorvel
  implicit none
  integer, parameter :: dp = c_double
  integer(c_int32_t) :: n = 3
  real(dp) :: position(3) = [1.0_dp, 2.0_dp, 3.0_dp], bound(3) = [2.5_dp, 3.5_dp, 1.5_dp]
  real(dp) :: scale_a(3) = [1.0_dp, 2.0_dp, 1.0_dp], fraction(3) = [0.0_dp, 0.5_dp, 0.0_dp]
  real(dp) :: scale_b(3) = [1.0_dp, 1.0_dp, 3.0_dp]
  real(dp) :: weight(3) = [1.0_dp, 2.0_dp, 4.0_dp], coefficient(3) = [1.0_dp, 0.0_dp, 2.0_dp]
  real(dp) :: result(3)

  call integral(n, position, bound, weight, scale_a, fraction, scale_b, coefficient, result)
  print '(a, 3f5.1)', "weight      ", weight
  print '(a, 3f5.1)', "coefficient ", coefficient
  print '(a, 3f5.1)', "result      ", result
end program worked_example
