# Fuzz targets: each fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput.
#   <name>_replay   every build: the target with a plain main that runs it on files; a test
#                   replays the seeds and the saved findings (fuzz/findings/<name>/) with it
#   <name>_fuzz     with SFX_FUZZ (clang): the libFuzzer program (see fuzz/run_fuzz.sh)
find_package(ZLIB REQUIRED)
find_package(Python3 COMPONENTS Interpreter)

add_library(fuzzsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/sandbox.cpp)
# The scripted user's screen (tests/support) answers the program's questions.
target_link_libraries(fuzzsupport PUBLIC testsupport ZLIB::ZLIB)
target_include_directories(fuzzsupport PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
foreach(src ${FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" target ${name})
  add_executable(${target}_replay ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp ${src})
  target_link_libraries(${target}_replay PRIVATE fuzzsupport)
  if(SFX_FUZZ)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE fuzzsupport)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(Python3_FOUND)
    add_test(NAME FuzzReplay.${target}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/replay_test.sh ${target}
                     ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(FuzzReplay.${target} PROPERTIES TIMEOUT 600)
    add_test(NAME FuzzParallel.${target}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/parallel_test.sh ${target}
                     ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(FuzzParallel.${target} PROPERTIES TIMEOUT 600)
  endif()
endforeach()
