# talvo_add_library(<target> <folder>): a static library of every .cpp in
# <folder> (not its subfolders). A folder without sources yet (a header-only
# interface awaiting its implementation) gives an interface library.
function(talvo_add_library target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC Threads::Threads)
        # The libraries call each other in cycles; repeat them enough times
        # on link lines for every member of a cycle to be found
        set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 16 LINK_INTERFACE_MULTIPLICITY 8)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE Threads::Threads)
    endif()
endfunction()

# talvo_link(<target> <libraries>...): links whether <target> is a static or
# an interface library
function(talvo_link target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${target} INTERFACE ${ARGN})
    else()
        target_link_libraries(${target} PUBLIC ${ARGN})
    endif()
endfunction()
