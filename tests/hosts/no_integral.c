/* A shared library that loads but has no `integral`, for quorvel-run's
 * message when the symbol is missing. */
int quorvel_test_not_integral(void) { return 0; }
