# Shared helpers for the project's targets.

# Three narrow precompiled headers, each built once and reused: Qt containers and strings for
# every library, plus the JSON library for the targets whose sources use it, plus GoogleTest and
# QtTest for the tests.
set(KORVANE_PCH_HEADER ${PROJECT_SOURCE_DIR}/src/pch/korvane_pch.h)
set(KORVANE_PCH_JSON_HEADER ${PROJECT_SOURCE_DIR}/src/pch/korvane_pch_json.h)
set(KORVANE_PCH_TEST_HEADER ${PROJECT_SOURCE_DIR}/tests/support/korvane_pch_test.h)

add_library(korvane_pch STATIC ${PROJECT_SOURCE_DIR}/src/pch/pch_anchor.cpp)
target_link_libraries(korvane_pch PUBLIC Qt6::Core Qt6::Gui)
target_precompile_headers(korvane_pch PRIVATE ${KORVANE_PCH_HEADER})

add_library(korvane_pch_json STATIC ${PROJECT_SOURCE_DIR}/src/pch/pch_anchor.cpp)
target_link_libraries(korvane_pch_json PUBLIC Qt6::Core Qt6::Gui nlohmann_json::nlohmann_json)
target_precompile_headers(korvane_pch_json PRIVATE ${KORVANE_PCH_JSON_HEADER})

# Targets whose sources include the JSON library (directly or through the note store's headers).
set(KORVANE_JSON_TARGETS
  korvane_base korvane_web korvane_dataMachine korvane_rich_editor_markdown korvane_app_lib
  korvane_editor korvane_widgets korvane_pages pages_bench korvane_pdf_export
  korvane-store korvane-shot store_bench
  korvane_drawing_board korvane-paint drawing_board_bench
  korvane-note editor_machine_bench korvane_note_page korvane-page page_bench note_page_bench
  nav_bench web_bench)

function(korvane_use_pch target)
  if(target IN_LIST KORVANE_JSON_TARGETS)
    target_precompile_headers(${target} REUSE_FROM korvane_pch_json)
  else()
    target_precompile_headers(${target} REUSE_FROM korvane_pch)
  endif()
endfunction()

# No Latin-1 literal may hold non-ASCII text; checked before anything compiles.
file(GLOB_RECURSE KORVANE_CHECKED_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp
     ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h
     ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/latin1_check.stamp
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${PROJECT_BINARY_DIR}/latin1_check.stamp
          -P ${PROJECT_SOURCE_DIR}/cmake/latin1_check.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/latin1_check.cmake ${KORVANE_CHECKED_SOURCES}
  COMMENT "Checking Latin-1 literals")
add_custom_target(korvane_latin1_check DEPENDS ${PROJECT_BINARY_DIR}/latin1_check.stamp)
add_dependencies(korvane_pch korvane_latin1_check)
add_dependencies(korvane_pch_json korvane_latin1_check)

# Moc runs only for targets that declare QObjects: an empty moc unit still costs a compile.
function(korvane_automoc_if_needed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(s ${sources})
    if(NOT s MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    get_filename_component(path ${s} ABSOLUTE BASE_DIR ${dir})
    string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
    foreach(f ${path} ${header})
      if(EXISTS ${f})
        file(STRINGS ${f} hit REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hit)
          set_target_properties(${target} PROPERTIES AUTOMOC ON)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# korvane_add_library(NAME <target> SOURCES ... [QT Core Gui Widgets ...] [DEPS ...])
function(korvane_add_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;QT;DEPS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${A_NAME} PUBLIC Qt6::Core Qt6::Gui)
  foreach(q ${A_QT})
    target_link_libraries(${A_NAME} PUBLIC Qt6::${q})
  endforeach()
  if(A_DEPS)
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  endif()
  korvane_use_pch(${A_NAME})
  korvane_automoc_if_needed(${A_NAME})
endfunction()

# korvane_add_module(NAME <name> SOURCES ... QT ...)
# A module loaded at its first use (base/lazy_module.h): a shared object in the build's module
# folder that exports only its entry point and links only Qt.
function(korvane_add_module)
  cmake_parse_arguments(A "" "NAME" "SOURCES;QT" ${ARGN})
  add_library(${A_NAME} MODULE ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  foreach(q ${A_QT})
    target_link_libraries(${A_NAME} PRIVATE Qt6::${q})
  endforeach()
  set_target_properties(${A_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KORVANE_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON UNITY_BUILD OFF)
endfunction()

# Test code: no debug information and light optimisation (the libraries under test keep the
# build type's flags). The test precompiled header is built with the same flags. Test files
# compile in unity batches, where GCC takes their anonymous fixtures for a header's.
set(KORVANE_TEST_FLAGS -g0 -O1 -Wno-subobject-linkage)

# korvane_add_test(NAME <exe> SOURCES ... DEPS ... [WIDGETS])
# Links the shared test main: offscreen platform and a private temporary home. Tests check
# results, never elapsed time: timing belongs to the benchmarks under bench/.
function(korvane_add_test)
  cmake_parse_arguments(A "WIDGETS" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  if(A_WIDGETS)
    target_link_libraries(${A_NAME} PRIVATE korvane_test_main_widgets)
  else()
    target_link_libraries(${A_NAME} PRIVATE korvane_test_main)
  endif()
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_compile_options(${A_NAME} PRIVATE ${KORVANE_TEST_FLAGS})
  target_precompile_headers(${A_NAME} REUSE_FROM korvane_pch_test)
  gtest_discover_tests(${A_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()

# Adds every listed sub-folder that has a CMakeLists.txt, so new areas need no edit here.
macro(korvane_add_present_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endmacro()
