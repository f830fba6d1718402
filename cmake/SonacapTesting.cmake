# sonacap_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [PULSE] [PIPEWIRE] [GUI] [TIMEOUT s])
#
# One GoogleTest executable; every case becomes its own ctest test.
# PULSE attaches the private PulseAudio fixture and points the test at it.
# PIPEWIRE runs every case against the private PipeWire fixture, as
# <case>.pipewire labelled "pipewire": the same program, the same devices,
# another server behind the same protocol. With both, every case runs against
# each. The two servers' tests run side by side, each server's one at a time,
# so a program that needs a server but not a particular one takes the server
# whose tests take less time in all.
# GUI runs the test under the offscreen Qt platform.
# Every test, its case listing included, runs as a throw-away user of its own
# (tests/common/throwaway-home.sh): HOME, the XDG folders and the runtime
# folder in a fresh temporary folder, removed when it ends.
get_filename_component(SONACAP_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../tests/common/throwaway-home.sh ABSOLUTE)
set(SONACAP_PULSE_DIR ${CMAKE_BINARY_DIR}/pulse-run)
set(SONACAP_PIPEWIRE_DIR ${CMAKE_BINARY_DIR}/pipewire-run)

# Registers the discovered cases of `target` once more, with `suffix` after
# each name and the properties given.
function(_sonacap_register_cases target suffix env labels timeout fixture)
  set(props "ENVIRONMENT \"${env}\" LABELS \"${labels}\" TIMEOUT ${timeout}")
  if(fixture)
    string(APPEND props " FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture}")
  endif()
  set(list_var ${target}${suffix}_TESTS)
  string(REPLACE "." "_" list_var ${list_var})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_SUFFIX "${suffix}"
    TEST_LIST ${list_var})
  # gtest_discover_tests flattens its PROPERTIES into one key/value list, so a
  # list value (the environment, several labels) would shift every pair after
  # it. The properties are instead applied by a script of our own that ctest
  # reads after the discovered tests, with each list written out quoted.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_props.cmake)
  file(WRITE ${props_file}
    "if(${list_var})\n  set_tests_properties(\${${list_var}} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# The variables that point a test at the private server whose folder is `dir`.
function(_sonacap_server_env out dir server)
  set(${out}
    "PULSE_SERVER=unix:${dir}/native"
    "PULSE_RUNTIME_PATH=${dir}"
    "SONACAP_PULSE_DIR=${dir}"
    "SONACAP_SOUND_SERVER=${server}" PARENT_SCOPE)
endfunction()

function(sonacap_add_test name)
  cmake_parse_arguments(T "PULSE;PIPEWIRE;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SONACAP_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SONACAP_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    SONACAP_TEST_OUTPUT_DIR="${SONACAP_OUTPUT_DIR}")
  set(env "LC_ALL=C" "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1"
    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    list(APPEND labels gui)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The launcher and the environment also wrap the executable itself, so that
  # listing the cases (which runs the test program before any test property
  # applies) sees them too: a GUI test program needs the offscreen platform
  # just to start. The server is left out there: each registration of the
  # cases brings its own.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${SONACAP_TEST_LAUNCHER};${env};--")
  if(T_PULSE)
    _sonacap_server_env(server_env ${SONACAP_PULSE_DIR} pulseaudio)
    set(server_labels ${labels} pulse)
    _sonacap_register_cases(${name} "" "${env};${server_env}" "${server_labels}" ${T_TIMEOUT} pulse_server)
  elseif(NOT T_PIPEWIRE)
    if(NOT labels)
      set(labels unit)
    endif()
    _sonacap_register_cases(${name} "" "${env}" "${labels}" ${T_TIMEOUT} "")
  endif()
  if(T_PIPEWIRE)
    _sonacap_server_env(server_env ${SONACAP_PIPEWIRE_DIR} pipewire)
    set(server_labels ${labels} pipewire)
    _sonacap_register_cases(${name} ".pipewire" "${env};${server_env}" "${server_labels}" ${T_TIMEOUT}
      pipewire_server)
  endif()
endfunction()

# A plain add_test anywhere in the tree starts through the launcher as well,
# without asking: a command that names an executable target becomes the
# launcher, the target's own emulator if it has one, then the target's file;
# any other command gets the launcher put before it. (An argument holding a
# semicolon would be split on the way through, as in any list.)
function(add_test)
  set(args ${ARGV})
  if(ARGV0 STREQUAL "NAME")
    list(FIND args COMMAND at)
    if(at LESS 0)
      _add_test(${args})
      return()
    endif()
    math(EXPR at "${at} + 1")
  else()
    # add_test(<name> <command> ...) never takes the command for a target.
    set(at 1)
  endif()
  list(GET args ${at} program)
  set(launch ${SONACAP_TEST_LAUNCHER} --)
  if(ARGV0 STREQUAL "NAME" AND TARGET ${program})
    get_target_property(emulator ${program} CROSSCOMPILING_EMULATOR)
    if(emulator)
      list(GET emulator 0 first)
      if("${first}" STREQUAL "${SONACAP_TEST_LAUNCHER}")
        set(launch "")
      endif()
      list(APPEND launch ${emulator})
    endif()
    list(REMOVE_AT args ${at})
    list(INSERT args ${at} ${launch} $<TARGET_FILE:${program}>)
  else()
    list(INSERT args ${at} ${launch})
  endif()
  _add_test(${args})
endfunction()

# The audio tests' measuring instrument (tests/common/NoisePlacement): a known
# pink-noise program and the placement of a recording in it. Any test folder
# links it with LIBS sonacap_noise_placement.
pkg_check_modules(NOISE_PLACEMENT_DEPS REQUIRED IMPORTED_TARGET GLOBAL fftw3 sndfile)
add_library(sonacap_noise_placement STATIC ${CMAKE_SOURCE_DIR}/tests/common/NoisePlacement.cpp)
target_include_directories(sonacap_noise_placement PUBLIC ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(sonacap_noise_placement PUBLIC PkgConfig::NOISE_PLACEMENT_DEPS)
