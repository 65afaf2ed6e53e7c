# The Windows tests run under Wine (the cross build's emulator) in a private
# prefix inside the build directory, headless and without prompts: no
# display, no debug output, the .NET and HTML engines left out so that
# Wine never offers to install them, and no menu builder (which would write
# menu entries into the user's home folder, whatever the prefix), and its
# temporary folder (where wineserver keeps its socket's folder, left
# behind) in the build directory too. One fixture creates the prefix (the
# first start takes a while) and stops its wineserver at the end.
#
# A program that dies of an unhandled exception (a trap, a fault) must fail
# its test: Wine's debugger, which it would start, can leave the exit status
# 0, so it is left out (the process then ends with the exception's code),
# and Wine's report of the exception fails the test whatever the status.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
get_filename_component(wine_dir ${CMAKE_CROSSCOMPILING_EMULATOR} DIRECTORY)
find_program(QUORVEL_WINESERVER NAMES wineserver HINTS ${wine_dir} /usr/lib/wine)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/wine-tmp)
set(wine_environment
  "WINEPREFIX=set:${CMAKE_BINARY_DIR}/wine-prefix"
  "TMPDIR=set:${CMAKE_BINARY_DIR}/wine-tmp"
  "WINEDEBUG=set:-all"
  "WINEDLLOVERRIDES=set:mscoree,mshtml,winedbg.exe,winemenubuilder.exe="
  "DISPLAY=unset:"
  "WAYLAND_DISPLAY=unset:")

add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
  ENVIRONMENT_MODIFICATION "${wine_environment}")
if(QUORVEL_WINESERVER)
  add_test(NAME wine_stop COMMAND ${QUORVEL_WINESERVER} --wait)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60
    ENVIRONMENT_MODIFICATION "${wine_environment}")
endif()

foreach(test IN LISTS wine_tests)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine
    ENVIRONMENT_MODIFICATION "${wine_environment}"
    FAIL_REGULAR_EXPRESSION "wine: Unhandled exception")
endforeach()
