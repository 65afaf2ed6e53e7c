# The arguments of the C routine, in call order, after the count.
argument_names <- c("position", "bound", "weight", "scale_a", "fraction",
                    "scale_b", "coefficient")

integral <- function(position, bound, weight, scale_a, fraction, scale_b,
                     coefficient) {
    args <- list(position = position, bound = bound, weight = weight,
                 scale_a = scale_a, fraction = fraction, scale_b = scale_b,
                 coefficient = coefficient)
    # Every check comes before anything is converted: as.double() on a long
    # compact sequence would allocate it in full.
    for (name in argument_names) {
        x <- args[[name]]
        if (!(is.double(x) || is.integer(x) || is.logical(x)) || is.object(x))
            stop(sprintf("'%s' must be a numeric, integer or logical vector, not %s",
                         name, class(x)[1L]), call. = FALSE)
    }
    n <- length(position)
    for (name in argument_names[-1L]) {
        if (length(args[[name]]) != n)
            stop(sprintf("'%s' has length %.0f but 'position' has length %.0f: all seven arguments must have one length",
                         name, length(args[[name]]), n), call. = FALSE)
    }
    if (n > .Machine$integer.max)
        stop(sprintf("%.0f elements: integral takes at most %d (a signed 32-bit count)",
                     n, .Machine$integer.max), call. = FALSE)
    # NAOK: NA and NaN go to the routine, which treats an NA as the NaN it is.
    out <- .C(C_integral, n = as.integer(n),
              position = as.double(position), bound = as.double(bound),
              weight = as.double(weight), scale_a = as.double(scale_a),
              fraction = as.double(fraction), scale_b = as.double(scale_b),
              coefficient = as.double(coefficient), result = double(n),
              NAOK = TRUE)
    list(result = out$result, weight = out$weight, coefficient = out$coefficient)
}
