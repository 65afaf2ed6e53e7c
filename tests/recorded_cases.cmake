# Calls recorded by a native build and replayed against the built library,
# bit for bit: the Windows build under Wine and the arm64 build under qemu
# give the bits of the native x86-64 build. The native build records and
# replays its own file too, which checks the file round trip.
#
# A cross build makes its own native build of this source tree (an external
# project, host compilers, only the writer built) and records with it, so
# that every build directory is complete on its own.
set(recorded_cases_file ${CMAKE_CURRENT_BINARY_DIR}/recorded_cases.txt)
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(write_cases write_cases.cpp case_file.cpp)
  # The kernel for its tile sizes only: the outputs are the reference's.
  target_link_libraries(write_cases PRIVATE quorvel_test_support quorvel::kernel)
  set(case_writer $<TARGET_FILE:write_cases>)
  set(case_writer_target write_cases)
else()
  include(ExternalProject)
  set(native_dir ${CMAKE_CURRENT_BINARY_DIR}/native)
  ExternalProject_Add(native_case_writer
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=ON
    # Its own parallel make, not a share of the outer one's job slots.
    BUILD_COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
                  ${CMAKE_COMMAND} --build ${native_dir} --target write_cases --parallel 4
    BUILD_BYPRODUCTS ${native_dir}/tests/write_cases
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  set(case_writer ${native_dir}/tests/write_cases)
  set(case_writer_target native_case_writer)
endif()
add_custom_command(OUTPUT ${recorded_cases_file}
  COMMAND ${case_writer} ${recorded_cases_file}
  DEPENDS ${case_writer_target} ${case_writer}
  COMMENT "Recording calls with the native build")
add_custom_target(recorded_cases ALL DEPENDS ${recorded_cases_file})

add_executable(recorded_cases_test recorded_cases_test.cpp case_file.cpp inputs.cpp edge_cases.cpp)
target_include_directories(recorded_cases_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(recorded_cases_test PRIVATE quorvel_loader)
add_dependencies(recorded_cases_test quorvel recorded_cases)
if(WIN32)
  # Beside quorvel.dll, which it loads by name; linked statically, so that
  # it needs no MinGW runtime DLL.
  set_target_properties(recorded_cases_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_link_options(recorded_cases_test PRIVATE -static)
  set(recorded_cases_args ${recorded_cases_file})
else()
  set(recorded_cases_args ${recorded_cases_file} $<TARGET_FILE:quorvel>)
endif()

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No emulator for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}: recorded_cases is built but not run")
  return()
endif()
add_test(NAME recorded_cases COMMAND recorded_cases_test ${recorded_cases_args})
