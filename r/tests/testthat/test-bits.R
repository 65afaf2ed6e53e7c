# The same bits as the definition: against the plain evaluation in R on
# seeded random hard cases, at sizes across the vector widths and the 128
# elements from which the AVX2 path is taken; and against the calls the
# project's C++ tests record (QUORVEL_CASES names their file; set by
# r/run_tests.sh, and skipped where it is not set).

test_that("random hard cases give the bits of the plain definition", {
    set.seed(20240601)
    for (n in c(1:9, 16, 17, 31, 33, 64, 65, 127, 128, 131)) {
        for (round in seq_len(if (n < 100) 3 else 1)) {
            args <- if (n < 100) random_arguments(n) else random_arguments(n, active = 0.3)
            want <- do.call(plain_integral, args)
            got <- do.call(integral, args)
            label <- sprintf("n = %d, round %d", n, round)
            for (name in names(want)) expect_bits(got[[name]], want[[name]], paste(label, name))
        }
    }
})

test_that("the calls recorded by the C++ tests give the same bits", {
    path <- Sys.getenv("QUORVEL_CASES")
    if (!nzchar(path) || !file.exists(path)) {
        if (identical(Sys.getenv("QUORVEL_REQUIRE_ALL"), "1"))
            fail("QUORVEL_CASES names no file (QUORVEL_REQUIRE_ALL=1)")
        skip("QUORVEL_CASES names no file of recorded calls")
    }
    cases <- read_case_file(path)
    expect_gt(length(cases), 10)
    for (k in seq_along(cases)) {
        got <- do.call(integral, cases[[k]]$given)
        for (name in names(got))
            expect_bits(got[[name]], cases[[k]]$expected[[name]],
                        sprintf("case %d (n = %d) %s", k, length(got$result), name))
    }
})
