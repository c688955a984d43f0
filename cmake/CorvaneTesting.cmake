# The headers every test includes, precompiled once per test folder: the tests
# of one folder link the same libraries and share one QT_TESTCASE_BUILDDIR, so
# they share one set of flags.
function(corvane_reuse_test_headers test)
  if(NOT CORVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${CMAKE_CURRENT_SOURCE_DIR}" folder)
  set(headers CorvaneTestHeaders_${folder})
  if(NOT TARGET ${headers})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/test_headers.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Carries the precompiled headers of the tests of this folder.\n")
    add_library(${headers} OBJECT ${source})
    target_link_libraries(${headers} PRIVATE App CorvaneTestSupport Qt6::Test)
    target_precompile_headers(${headers} PRIVATE ${CORVANE_COMMON_HEADERS}
      <QApplication> <QDir> <QFile> <QSignalSpy> <QTemporaryDir> <QTest> <QWidget>)
  endif()
  target_precompile_headers(${test} REUSE_FROM ${headers})
endfunction()

# corvane_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>])
# One QtTest executable, registered with CTest, run offscreen.
function(corvane_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE App CorvaneTestSupport Qt6::Test ${ARG_LIBS})
  corvane_reuse_test_headers(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${CORVANE_TEST_LAYER} ${ARG_LABELS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_BUILD_DIR=${PROJECT_BINARY_DIR};CORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
