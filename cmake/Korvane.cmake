# Shared helpers for the project's targets.

set(KORVANE_PCH_HEADER ${PROJECT_SOURCE_DIR}/src/pch/korvane_pch.h)

# One narrow precompiled header, built once and reused by every target.
add_library(korvane_pch STATIC ${PROJECT_SOURCE_DIR}/src/pch/pch_anchor.cpp)
target_link_libraries(korvane_pch PUBLIC Qt6::Core Qt6::Gui nlohmann_json::nlohmann_json)
target_precompile_headers(korvane_pch PRIVATE ${KORVANE_PCH_HEADER})
set_target_properties(korvane_pch PROPERTIES AUTOMOC OFF)

function(korvane_use_pch target)
  target_precompile_headers(${target} REUSE_FROM korvane_pch)
endfunction()

# korvane_add_library(NAME <target> SOURCES ... [QT Core Gui Widgets ...] [DEPS ...])
function(korvane_add_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;QT;DEPS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${A_NAME} PUBLIC Qt6::Core Qt6::Gui nlohmann_json::nlohmann_json)
  foreach(q ${A_QT})
    target_link_libraries(${A_NAME} PUBLIC Qt6::${q})
  endforeach()
  if(A_DEPS)
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  endif()
  korvane_use_pch(${A_NAME})
endfunction()

# korvane_add_test(NAME <exe> SOURCES ... DEPS ... [WIDGETS])
# Links the shared test main: offscreen platform and a private temporary home.
function(korvane_add_test)
  cmake_parse_arguments(A "WIDGETS" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  if(A_WIDGETS)
    target_link_libraries(${A_NAME} PRIVATE korvane_test_main_widgets)
  else()
    target_link_libraries(${A_NAME} PRIVATE korvane_test_main)
  endif()
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  korvane_use_pch(${A_NAME})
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
