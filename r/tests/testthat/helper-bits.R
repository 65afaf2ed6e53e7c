# Bit comparison, the definition evaluated as written, random hard cases
# and the reader of the calls recorded by the project's C++ tests.

# The same 64 bits, sign of zero included; any NaN (or NA) matches any NaN.
same_bits <- function(got, want) {
    is.double(got) && is.double(want) && length(got) == length(want) &&
        identical(is.na(got), is.na(want)) &&
        identical(got[!is.na(got)], want[!is.na(want)], num.eq = FALSE)
}

expect_bits <- function(got, want, label = "") {
    ok <- same_bits(got, want)
    if (!ok) {
        bad <- which(!mapply(same_bits, as.list(got), as.list(want)))
        label <- sprintf("%s: %d of %d differ, first at %d: got %s, want %s", label,
                         length(bad), length(want), bad[1],
                         sprintf("%a", got[bad[1]]), sprintf("%a", want[bad[1]]))
    }
    expect(ok, label)
}

# A test against zero: NaN (and NA) count as nonzero, -0 as zero.
nonzero <- function(x) is.na(x) | x != 0

# The routine's definition, step by step in doubles. Each `+`, `*`, `-` and
# `/` of R is one binary64 operation; sum() and cumsum() are not used, as
# they may accumulate in a wider type.
plain_integral <- function(position, bound, weight, scale_a, fraction, scale_b,
                           coefficient) {
    n <- length(position)
    result <- double(n)
    for (i in seq_len(n)) {
        if (nonzero(coefficient[i]))
            coefficient[i] <- (scale_a[i] * scale_b[i]) * coefficient[i]
        if (nonzero(weight[i])) {
            d <- 1 - fraction[i]
            weight[i] <- weight[i] / (d * d)
        }
    }
    for (i in seq_len(n)) {
        below_row <- position < position[i]
        below_row[is.na(below_row)] <- FALSE  # a comparison with NaN is false
        for (j in seq_len(n)) {
            if (!nonzero(coefficient[j])) next
            below <- below_row & position < bound[j]
            below[is.na(below)] <- FALSE
            s <- Reduce(`+`, weight[below], 0)  # ascending, from +0
            if (nonzero(s)) result[i] <- (s * coefficient[j]) + result[i]
        }
    }
    list(result = result, weight = weight, coefficient = coefficient)
}

hard_values <- c(NaN, Inf, -Inf, 0, -0, 5e-324, -5e-324, 2.2250738585072014e-308,
                 .Machine$double.xmax, -.Machine$double.xmax)

# Seven arrays with ties, signed zeros, NaN, infinities, subnormal and huge
# values, fractions of 1, zero coefficients and sums that cancel; rarer in
# larger calls, where one NaN weight would spoil every sum above it.
random_arguments <- function(n, active = sample(c(0, 0.3, 1), 1)) {
    scale_down <- min(1, 8 / n)
    hard <- sample(c(0, 0.02, 0.1), 1) * scale_down
    rare <- 0.05 * scale_down
    pool <- as.double(sample(-4:4, sample(1:6, 1), replace = TRUE))
    any_magnitude <- function(k) {
        m <- runif(k, 1, 2) * 2^sample(-1074:1023, k, replace = TRUE)
        ifelse(runif(k) < 0.5, -m, m)
    }
    mix <- function(usual, p, rare_values) ifelse(runif(n) < p, rare_values, usual)
    with_hard <- function(x) mix(x, hard, sample(hard_values, n, replace = TRUE))
    place <- function() mix(runif(n, -5, 5), 0.7, sample(pool, n, replace = TRUE))
    usual_weight <- sample(c(0, -0, 1, 1e16, -1e16, 0.5, -1.25), n, replace = TRUE)
    usual_weight <- mix(usual_weight, 0.4, runif(n, -2, 2))
    scale <- function() mix(mix(runif(n, -3, 3), 0.5, 1), rare, any_magnitude(n))
    coefficient <- mix(sample(c(0, -0), n, replace = TRUE), active,
                       mix(runif(n, -3, 3), rare, any_magnitude(n)))
    list(position = with_hard(place()), bound = with_hard(place()),
         weight = with_hard(mix(usual_weight, rare, any_magnitude(n))),
         scale_a = with_hard(scale()),
         fraction = with_hard(mix(sample(c(0, 0.5, runif(1, -1, 1)), n, replace = TRUE),
                                  rare, 1)),
         scale_b = with_hard(scale()), coefficient = with_hard(coefficient))
}

# The calls of a file written by the C++ tests' write_cases: a list of
# list(given = the seven arrays, expected = result, weight, coefficient
# after the call). Every value is its 64-bit pattern in hex.
read_case_file <- function(path) {
    lines <- readLines(path)
    stopifnot(lines[1] == "quorvel-cases 1")
    values <- function(line, name) {
        words <- strsplit(line, " ", fixed = TRUE)[[1]]
        stopifnot(words[1] == name)
        hex <- paste(words[-1], collapse = "")
        starts <- seq(1L, nchar(hex), by = 2L)
        bytes <- as.raw(strtoi(substring(hex, starts, starts + 1L), 16L))
        readBin(bytes, "double", n = length(words) - 1L, size = 8L, endian = "big")
    }
    given_names <- c("position", "bound", "weight", "scale_a", "fraction", "scale_b",
                     "coefficient", "result")
    after_names <- c("weight", "coefficient", "result")
    starts <- which(startsWith(lines, "case "))
    lapply(starts, function(at) {
        given <- Map(values, lines[at + seq_along(given_names)], given_names)
        names(given) <- given_names
        after <- Map(values, lines[at + 8L + seq_along(after_names)],
                     paste0(after_names, "_after"))
        names(after) <- after_names
        list(given = given[1:7], expected = after)
    })
}
