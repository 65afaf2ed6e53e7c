! A Fortran host that uses the quorvel module, linked to the library: the
! worked example and the cases where a wrong argument order, a value passed
! for an address or a shortcut in the arithmetic gives other bits. Outputs
! are compared as 64-bit patterns (sign of zero included; any NaN matches any
! NaN). Exit status 1 on a mismatch.
program module_test
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_double
  use, intrinsic :: iso_fortran_env, only: int64, error_unit
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_is_nan, &
                                           ieee_positive_inf, ieee_quiet_nan
  use quorvel
  implicit none
  integer, parameter :: dp = c_double
  real(dp) :: inf, nan, neg_zero
  integer :: failures = 0

  inf = ieee_value(1.0_dp, ieee_positive_inf)
  nan = ieee_value(1.0_dp, ieee_quiet_nan)
  neg_zero = sign(0.0_dp, -1.0_dp)

  ! Each case: position, bound, weight, scale_a, fraction, scale_b,
  ! coefficient and result as given, then weight, coefficient and result
  ! after the call.
  call check("worked example", [1.0_dp, 2.0_dp, 3.0_dp], [2.5_dp, 3.5_dp, 1.5_dp], &
             [1.0_dp, 2.0_dp, 4.0_dp], [1.0_dp, 2.0_dp, 1.0_dp], [0.0_dp, 0.5_dp, 0.0_dp], &
             [1.0_dp, 1.0_dp, 3.0_dp], [1.0_dp, 0.0_dp, 2.0_dp], [9.0_dp, 9.0_dp, 9.0_dp], &
             [1.0_dp, 8.0_dp, 4.0_dp], [1.0_dp, 0.0_dp, 6.0_dp], [0.0_dp, 7.0_dp, 15.0_dp])

  ! One element never lies below itself; it is still rescaled.
  call check("one element", [5.0_dp], [7.0_dp], [3.0_dp], [2.0_dp], [0.5_dp], [3.0_dp], &
             [4.0_dp], [nan], [12.0_dp], [24.0_dp], [0.0_dp])

  ! Comparisons are strict, with positions and with bounds.
  call check("ties", [1.0_dp, 1.0_dp, 2.0_dp], [1.0_dp, 1.0_dp, 2.0_dp], ones(3), ones(3), &
             zeros(3), ones(3), ones(3), [neg_zero, 9.0_dp, 9.0_dp], &
             ones(3), ones(3), [0.0_dp, 0.0_dp, 2.0_dp])

  ! (1e16 + 1) - 1e16 is 0 in ascending order, not 1.
  call check("summation order", [0.0_dp, 0.0_dp, 0.0_dp, 1.0_dp], [10.0_dp, 10.0_dp, 10.0_dp, 10.0_dp], &
             [1.0e16_dp, 1.0_dp, -1.0e16_dp, 0.0_dp], ones(4), zeros(4), ones(4), &
             [0.0_dp, 0.0_dp, 0.0_dp, 1.0_dp], [9.0_dp, 9.0_dp, 9.0_dp, 9.0_dp], &
             [1.0e16_dp, 1.0_dp, -1.0e16_dp, 0.0_dp], [0.0_dp, 0.0_dp, 0.0_dp, 1.0_dp], zeros(4))

  ! A partial sum of exactly zero adds nothing, even times an infinity.
  call check("zero partial sum, infinite coefficient", [0.0_dp, 0.0_dp, 1.0_dp], &
             [5.0_dp, 5.0_dp, 5.0_dp], [1.0_dp, -1.0_dp, 0.0_dp], ones(3), zeros(3), ones(3), &
             [0.0_dp, 0.0_dp, inf], [9.0_dp, 9.0_dp, 9.0_dp], &
             [1.0_dp, -1.0_dp, 0.0_dp], [0.0_dp, 0.0_dp, inf], zeros(3))

  ! A NaN position counts for no row, and its own row ends as +0.0.
  call check("NaN position", [1.0_dp, nan, 3.0_dp], [10.0_dp, 10.0_dp, 10.0_dp], ones(3), &
             ones(3), zeros(3), ones(3), ones(3), [9.0_dp, 9.0_dp, 9.0_dp], &
             ones(3), ones(3), [0.0_dp, 0.0_dp, 3.0_dp])

  ! Zero coefficients keep their sign against infinite and NaN scales.
  call check("negative zero coefficient", [0.0_dp, 1.0_dp], [5.0_dp, 5.0_dp], ones(2), &
             [inf, nan], zeros(2), [inf, 2.0_dp], [neg_zero, 0.0_dp], [9.0_dp, 9.0_dp], &
             ones(2), [neg_zero, 0.0_dp], zeros(2))

  ! fraction = 1: a nonzero weight becomes an infinity of its own sign, a
  ! zero one stays; infinities of both signs in one sum give a NaN.
  call check("fraction one", [0.0_dp, 0.0_dp, 0.0_dp, 0.0_dp, 1.0_dp], &
             [5.0_dp, 5.0_dp, 5.0_dp, 5.0_dp, 5.0_dp], [0.0_dp, neg_zero, 2.0_dp, -3.0_dp, 0.0_dp], &
             ones(5), [1.0_dp, 1.0_dp, 1.0_dp, 1.0_dp, 0.0_dp], ones(5), &
             [0.0_dp, 0.0_dp, 0.0_dp, 0.0_dp, 1.0_dp], zeros(5), &
             [0.0_dp, neg_zero, inf, -inf, 0.0_dp], [0.0_dp, 0.0_dp, 0.0_dp, 0.0_dp, 1.0_dp], &
             [0.0_dp, 0.0_dp, 0.0_dp, 0.0_dp, nan])

  call check_count_ignored(0_c_int32_t)
  call check_count_ignored(-1_c_int32_t)
  call check_sections_by_keyword()

  if (failures /= 0) then
    write (error_unit, '(i0, a)') failures, " mismatches"
    error stop 1
  end if
  print '(a)', "all cases give the recorded bits"

contains

  pure function ones(n) result(v)
    integer, intent(in) :: n
    real(dp) :: v(n)
    v = 1.0_dp
  end function ones

  pure function zeros(n) result(v)
    integer, intent(in) :: n
    real(dp) :: v(n)
    v = 0.0_dp
  end function zeros

  ! Calls integral on copies of the given arrays and compares the three
  ! written ones with the expected values.
  subroutine check(name, position, bound, weight, scale_a, fraction, scale_b, coefficient, &
                   result, weight_after, coefficient_after, result_after)
    character(*), intent(in) :: name
    real(dp), intent(in) :: position(:), bound(:), weight(:), scale_a(:), fraction(:), &
                            scale_b(:), coefficient(:), result(:), weight_after(:), &
                            coefficient_after(:), result_after(:)
    real(dp) :: w(size(position)), c(size(position)), r(size(position))
    w = weight
    c = coefficient
    r = result
    call integral(int(size(position), c_int32_t), position, bound, w, scale_a, fraction, &
                  scale_b, c, r)
    call compare(name, "weight", w, weight_after)
    call compare(name, "coefficient", c, coefficient_after)
    call compare(name, "result", r, result_after)
  end subroutine check

  ! A count of zero or less: the in-and-out arrays keep their values.
  subroutine check_count_ignored(count)
    integer(c_int32_t), intent(in) :: count
    real(dp) :: w(3), c(3), r(3)
    character(32) :: name
    w = [1.0_dp, 2.0_dp, 4.0_dp]
    c = [1.0_dp, 0.0_dp, 2.0_dp]
    call integral(count, [1.0_dp, 2.0_dp, 3.0_dp], [2.5_dp, 3.5_dp, 1.5_dp], w, &
                  [1.0_dp, 2.0_dp, 1.0_dp], [0.0_dp, 0.5_dp, 0.0_dp], [1.0_dp, 1.0_dp, 3.0_dp], &
                  c, r)
    write (name, '(a, i0)') "count ", count
    call compare(trim(name), "weight", w, [1.0_dp, 2.0_dp, 4.0_dp])
    call compare(trim(name), "coefficient", c, [1.0_dp, 0.0_dp, 2.0_dp])
  end subroutine check_count_ignored

  ! The worked example through strided array sections, which the compiler
  ! copies in and out around the call, with the arguments named by keyword
  ! in reverse order: the dummy names are the header's.
  subroutine check_sections_by_keyword()
    real(dp) :: table(6, 8)
    integer :: k
    table = -7.0_dp
    table(1::2, 1) = [1.0_dp, 2.0_dp, 3.0_dp]
    table(1::2, 2) = [2.5_dp, 3.5_dp, 1.5_dp]
    table(1::2, 3) = [1.0_dp, 2.0_dp, 4.0_dp]
    table(1::2, 4) = [1.0_dp, 2.0_dp, 1.0_dp]
    table(1::2, 5) = [0.0_dp, 0.5_dp, 0.0_dp]
    table(1::2, 6) = [1.0_dp, 1.0_dp, 3.0_dp]
    table(1::2, 7) = [1.0_dp, 0.0_dp, 2.0_dp]
    call integral(result=table(1::2, 8), coefficient=table(1::2, 7), scale_b=table(1::2, 6), &
                  fraction=table(1::2, 5), scale_a=table(1::2, 4), weight=table(1::2, 3), &
                  bound=table(1::2, 2), position=table(1::2, 1), n=3_c_int32_t)
    call compare("sections by keyword", "weight", table(1::2, 3), [1.0_dp, 8.0_dp, 4.0_dp])
    call compare("sections by keyword", "coefficient", table(1::2, 7), [1.0_dp, 0.0_dp, 6.0_dp])
    call compare("sections by keyword", "result", table(1::2, 8), [0.0_dp, 7.0_dp, 15.0_dp])
    do k = 1, 8
      call compare("sections by keyword", "rows between", table(2::2, k), [-7.0_dp, -7.0_dp, -7.0_dp])
    end do
  end subroutine check_sections_by_keyword

  subroutine compare(name, array, got, expected)
    character(*), intent(in) :: name, array
    real(dp), intent(in) :: got(:), expected(:)
    integer :: i
    do i = 1, size(expected)
      if (ieee_is_nan(got(i)) .and. ieee_is_nan(expected(i))) cycle
      if (transfer(got(i), 0_int64) == transfer(expected(i), 0_int64)) cycle
      write (error_unit, '(a, ": ", a, "(", i0, ") is ", z16.16, ", expected ", z16.16)') &
        name, array, i, transfer(got(i), 0_int64), transfer(expected(i), 0_int64)
      failures = failures + 1
    end do
  end subroutine compare

end program module_test
