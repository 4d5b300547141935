# Build helpers shared by every folder of the project; cmake/README.md tells how to add a library.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra)
# The test build (and so CI) turns every warning into an error, so that none creeps in.
option(VELLORIA_WERROR "Treat compiler warnings as errors" OFF)
if(VELLORIA_WERROR)
  add_compile_options(-Werror)
endif()
if(VELLORIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELLORIA_LIBFUZZER)
  # Every library is instrumented for coverage, not only the fuzz targets' own files: a fuzzer
  # that cannot see the parser it drives explores it blindly. The targets alone link libFuzzer.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELLORIA_LIBFUZZER needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELLORIA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A sanitizer that runs the program several times slower (ThreadSanitizer) gives each test that
# much more time; the tests' own waits stretch alike (tests/common/WaitDeadline.h).
macro(_velloria_slow_build_timeout variable)
  if(VELLORIA_TSAN)
    math(EXPR ${variable} "${${variable}} * 4")
  endif()
endmacro()

find_program(VELLORIA_CCACHE ccache)
if(VELLORIA_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELLORIA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${VELLORIA_CCACHE})
endif()

# wxWidgets through wx-config: wx::base for code that needs no window (strings, streams, events,
# configuration, XML), wx::gui for the windows. Tests of wx::base code run without a display.
find_program(WX_CONFIG NAMES wx-config REQUIRED)
function(_velloria_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs} OUTPUT_VARIABLE cxxflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs} OUTPUT_VARIABLE ldflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  set(includes "")
  set(defines "")
  set(options "")
  foreach(flag IN LISTS cxxflags)
    if(flag MATCHES "^-I(.*)")
      list(APPEND includes "${CMAKE_MATCH_1}")
    elseif(flag STREQUAL "-DwxUSE_GUI=0")
      # Left out so that every library sees the same wx headers as the windows that link it.
    elseif(flag MATCHES "^-D(.*)")
      list(APPEND defines "${CMAKE_MATCH_1}")
    else()
      list(APPEND options "${flag}")
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE ${includes})
  target_compile_definitions(${name} INTERFACE ${defines})
  target_compile_options(${name} INTERFACE ${options})
  target_link_libraries(${name} INTERFACE ${ldflags})
endfunction()
_velloria_wx_target(wx::base "base,xml")
_velloria_wx_target(wx::gui "std,xrc,aui,propgrid,html,xml,adv,core,base")

find_package(PkgConfig REQUIRED)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET GLOBAL portaudio-2.0)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET GLOBAL fftw3)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET GLOBAL libusb-1.0)
pkg_check_modules(UMOCKDEV IMPORTED_TARGET GLOBAL umockdev-1.0)
find_package(Threads REQUIRED)

function(velloria_add_all_subdirectories)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${root}/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
      get_filename_component(dir "${list_file}" DIRECTORY)
      file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${dir}")
      add_subdirectory("${dir}" "${CMAKE_CURRENT_BINARY_DIR}/${rel}")
    endforeach()
  endforeach()
endfunction()

# Include folders: each library is reached as "Folder/Header.h" ("Model/ProjectDoc.h",
# "Protocol/FileTransfer/File.h", "druvo/Port/BitStream.h"), where Folder is the library's folder
# below the first of these roots that holds it. A library does not put a root on the include path:
# it gets a folder of its own in the build tree, include/<target>/, that holds one link named
# after Folder to its source folder (or links to single files, for a part of a folder), and that
# folder is its PUBLIC include folder. So a file sees the headers of its own library and of the
# libraries it links (directly or through them), and an include of anything else fails to compile.
set(VELLORIA_INCLUDE_ROOTS external/ostrel external Src tools/virtual-instrument .)

# The "Folder" of a source folder: its path below the first include root that holds it.
function(velloria_include_prefix dir out)
  foreach(root IN LISTS VELLORIA_INCLUDE_ROOTS)
    get_filename_component(root_dir "${PROJECT_SOURCE_DIR}/${root}" ABSOLUTE)
    file(RELATIVE_PATH rel "${root_dir}" "${dir}")
    if(NOT rel MATCHES "^\\.\\." AND NOT rel STREQUAL "" AND NOT IS_ABSOLUTE "${rel}")
      set(${out} "${rel}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${dir} is below no include root")
endfunction()

function(_velloria_link path target)
  # A folder of the stage that an earlier configure made a link (a whole-folder library that has
  # since become a part) must not be written through: the new links would land in the source tree
  # and replace the sources with links to themselves. The link alone goes, never what it names.
  set(stage_root "${PROJECT_BINARY_DIR}/include/")
  get_filename_component(dir "${path}" DIRECTORY)
  string(FIND "${dir}" "${stage_root}" at)
  while(at EQUAL 0)
    if(IS_SYMLINK "${dir}")
      file(REMOVE "${dir}")
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
    string(FIND "${dir}" "${stage_root}" at)
  endwhile()
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" old)
    if(old STREQUAL "${target}")
      return()
    endif()
    file(REMOVE "${path}")
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${target}" "${path}" SYMBOLIC)
endfunction()

# velloria_expose_headers(TARGET [FOLDER dir] [FILES ...]): makes the headers of FOLDER (default:
# the current source folder) reachable as "Folder/..." by TARGET and by whatever links it; with
# FILES, only those files of the folder.
function(velloria_expose_headers name)
  cmake_parse_arguments(ARG "" "FOLDER" "FILES" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(folder "${ARG_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  velloria_include_prefix("${folder}" prefix)
  set(stage "${PROJECT_BINARY_DIR}/include/${name}")
  if(ARG_FILES)
    foreach(file IN LISTS ARG_FILES)
      get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${folder}")
      file(RELATIVE_PATH rel "${folder}" "${file}")
      _velloria_link("${stage}/${prefix}/${rel}" "${file}")
    endforeach()
  else()
    _velloria_link("${stage}/${prefix}" "${folder}")
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE "${stage}")
  else()
    target_include_directories(${name} PUBLIC "${stage}")
  endif()
endfunction()

# velloria_library(NAME SOURCES ... LIBS ...): a static library of the current folder whose
# headers are reached as "Folder/Header.h" (see above); it links LIBS publicly, so that what links
# it also reaches their headers.
function(velloria_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  velloria_expose_headers(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# velloria_library_part(NAME FILES ... LIBS ...): a small library of some files of the current
# folder (header-only when FILES holds no .cpp), for records that lower layers use while the rest
# of the folder sits above them. It links only LIBS; velloria_library_glob of the same folder leaves
# its sources out, and links it where it needs it. Call it before velloria_library_glob.
function(velloria_library_part name)
  cmake_parse_arguments(ARG "" "" "FILES;LIBS" ${ARGN})
  set(sources "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(file "${file}" ABSOLUTE)
    if(file MATCHES "\\.cpp$")
      list(APPEND sources "${file}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY velloria_part_sources ${sources})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
  velloria_expose_headers(${name} FILES ${ARG_FILES})
endfunction()

# velloria_library_glob(NAME LIBS ...): a static library of every .cpp below the current folder
# (an interface library while the folder has none yet), so that adding a source file needs no edit
# of a CMakeLists.txt shared with other work. Sources of a velloria_library_part, and of a subfolder
# with a CMakeLists.txt of its own (its own library), are left out.
function(velloria_library_glob name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  get_property(part_sources GLOBAL PROPERTY velloria_part_sources)
  file(GLOB_RECURSE sublists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  set(kept "")
  foreach(source IN LISTS sources)
    if(source IN_LIST part_sources)
      continue()
    endif()
    set(own TRUE)
    foreach(sublist IN LISTS sublists)
      get_filename_component(subdir "${sublist}" DIRECTORY)
      string(FIND "${source}" "${subdir}/" at)
      if(at EQUAL 0)
        set(own FALSE)
      endif()
    endforeach()
    if(own)
      list(APPEND kept "${source}")
    endif()
  endforeach()
  if(kept)
    velloria_library(${name} SOURCES ${kept} LIBS ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    velloria_expose_headers(${name})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# While a test is being written its list may name a file not saved yet: outside CI that target is
# left out with a warning instead of stopping everyone's configure.
macro(_velloria_sources_exist name)
  set(sources_exist TRUE)
  foreach(source ${ARGN})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    if(NOT EXISTS "${source}" AND NOT "$ENV{CI}" STREQUAL "true")
      message(WARNING "${name}: ${source} does not exist yet; left out")
      set(sources_exist FALSE)
    endif()
  endforeach()
endmacro()

# velloria_test(NAME SOURCES ... LIBS ... [GUI [MAIN library]] [ENV ...]): a GoogleTest program,
# one CTest test per test case. A GUI test owns a wx application (tests/common/GuiTestMain.cpp, or
# the MAIN library that provides main()) and runs under its own Xvfb server, its whole binary as
# one CTest test so that its windows meet no other test's, with a window manager on that server
# (tests/common/with-window-manager.sh) so that clicks and focus behave as on a desktop. Every test
# gets a HOME of its own, so configuration and lock files never leak between tests.
function(velloria_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT;MAIN" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  _velloria_slow_build_timeout(ARG_TIMEOUT)
  _velloria_sources_exist(${name} ${ARG_SOURCES})
  if(NOT sources_exist)
    return()
  endif()
  # The ThreadSanitizer flavour runs the library tests only: a GUI test's other threads are the
  # toolkit's. Its GUI tests stay defined (other lists name them) but are neither built nor run.
  if(VELLORIA_TSAN AND ARG_GUI)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(home "${CMAKE_CURRENT_BINARY_DIR}/${name}.home")
  set(env "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
          "XDG_RUNTIME_DIR=${home}/run" "TMPDIR=${home}/tmp"
          "VELLORIA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENV})
  file(MAKE_DIRECTORY "${home}/run" "${home}/tmp" "${home}/.config")
  target_compile_definitions(${name} PRIVATE VELLORIA_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(ARG_GUI)
    if(NOT ARG_MAIN)
      set(ARG_MAIN velloria_test_gui_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${ARG_MAIN} GTest::gmock wx::gui)
    # GTK keeps caches for the life of the process that LeakSanitizer would report as leaks.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0" "NO_AT_BRIDGE=1")
    # Each GUI test starts looking for a free display at a number of its own, so that tests
    # started at the same moment do not race for the same one.
    get_property(display GLOBAL PROPERTY velloria_next_display)
    if(NOT display)
      set(display 120)
    endif()
    math(EXPR next "${display} + 1")
    set_property(GLOBAL PROPERTY velloria_next_display ${next})
    add_test(NAME ${name}
             COMMAND xvfb-run -a -n ${display} -s "-screen 0 1600x1200x24"
                     ${PROJECT_SOURCE_DIR}/tests/common/with-window-manager.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT} LABELS gui)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${env}"
                         TIMEOUT ${ARG_TIMEOUT} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# velloria_fuzzer(NAME SOURCES ... LIBS ... CORPUS dir): a libFuzzer entry point
# (LLVMFuzzerTestOneInput). Built with clang and -DVELLORIA_LIBFUZZER=ON it is a real fuzzer; in the
# normal build it is linked to a replay driver that runs the corpus and ROUNDS (default 20,000)
# deterministic mutations of it, as one CTest test.
function(velloria_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;ROUNDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_ROUNDS)
    set(ARG_ROUNDS 20000)
  endif()
  _velloria_sources_exist(${name} ${ARG_SOURCES})
  if(NOT sources_exist)
    return()
  endif()
  # Fuzz replays drive single-threaded parsers: nothing for ThreadSanitizer to see.
  if(VELLORIA_TSAN)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(VELLORIA_LIBFUZZER)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} velloria_fuzz_seeds)
    set_property(GLOBAL APPEND PROPERTY velloria_fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY velloria_fuzzer_corpora "${name}=${ARG_CORPUS}")
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} velloria_fuzz_replay)
    add_test(NAME ${name} COMMAND ${name} ${ARG_CORPUS})
    set(timeout 600)
    _velloria_slow_build_timeout(timeout)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS fuzz
                         ENVIRONMENT "VELLORIA_FUZZ_ROUNDS=${ARG_ROUNDS}")
  endif()
endfunction()

# velloria_benchmark(NAME SOURCES ... LIBS ...): a Google Benchmark program (not run by CTest).
function(velloria_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  _velloria_sources_exist(${name} ${ARG_SOURCES})
  if(NOT sources_exist)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()
