# The loopback stand-in of the web service: shared by the tests, the benchmarks and
# korvane-fake-service, whichever folder comes first defines it.
include_guard(GLOBAL)
add_library(korvane_fake_service STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_service.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fake_notes.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fake_object_store.cpp)
target_include_directories(korvane_fake_service PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(korvane_fake_service PUBLIC Qt6::Core Qt6::Network nlohmann_json::nlohmann_json)
set_target_properties(korvane_fake_service PROPERTIES AUTOMOC ON)
