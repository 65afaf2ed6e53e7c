! quorvel: the Fortran interface to the library's one routine, integral.
!
!   use quorvel
!   call integral(n, position, bound, weight, scale_a, fraction, scale_b, &
!                 coefficient, result)
!
! n is an integer(c_int32_t) and the eight arrays are real(c_double) with at
! least n entries each; quorvel.h describes the arithmetic. The routine
! rescales weight and coefficient in place and fills result. With n zero or
! less it reads and writes nothing (result keeps its values, although
! Fortran counts an intent(out) argument as undefined after the call).
!
! The interface binds to the C name `integral`. Without it, `call integral`
! names a Fortran external procedure, which gfortran links as `integral_`:
! the library does not export that, and the arguments would not be checked.
! Every argument is passed by address, as the C routine takes them, so n has
! no VALUE attribute.
module quorvel
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_double
  implicit none
  private
  public :: integral

  interface
    subroutine integral(n, position, bound, weight, scale_a, fraction, scale_b, &
                        coefficient, result) bind(c, name="integral")
      import :: c_int32_t, c_double
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(in) :: position(*), bound(*)
      real(c_double), intent(inout) :: weight(*)
      real(c_double), intent(in) :: scale_a(*), fraction(*), scale_b(*)
      real(c_double), intent(inout) :: coefficient(*)
      real(c_double), intent(out) :: result(*)
    end subroutine integral
  end interface
end module quorvel
