# talvo_unity_build(<target>): compiles the target's sources in unity batches
# when TALVO_UNITY_BUILD is on. Every source also compiles on its own (the
# debug preset checks that), so file-local names are unique per library; each
# test source keeps its names in a namespace of its own.
function(talvo_unity_build target)
    if(TALVO_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TALVO_UNITY_BATCH_SIZE})
        # Within a batch every source is an included file, for which GCC
        # warns of classes deriving from file-local ones
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# talvo_add_library(<target> <folder>): a static library of every .cpp in
# <folder> (not its subfolders) and in the folders the layer table makes its
# parts. A folder without sources yet (a header-only interface awaiting its
# implementation) gives an interface library.
function(talvo_add_library target folder)
    set_property(GLOBAL PROPERTY TALVO_LIBRARY_${folder} ${target})
    set(patterns ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    get_property(parts GLOBAL PROPERTY TALVO_LAYER_PARTS_${folder})
    foreach(part IN LISTS parts)
        set_property(GLOBAL PROPERTY TALVO_LIBRARY_${part} ${target})
        list(APPEND patterns ${PROJECT_SOURCE_DIR}/${part}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC Threads::Threads)
        talvo_unity_build(${target})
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

# talvo_layer(<folder> [IN <group>] [USES <folder>...]): records the folders
# <folder> uses (the table is cmake/Layers.cmake). A folder IN a group is one
# of its parts: its sources build into the group's library, which links what
# the group's own entry uses.
function(talvo_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "IN" "USES")
    set_property(GLOBAL PROPERTY TALVO_LAYER_USES_${folder} ${layer_USES})
    if(layer_IN)
        set_property(GLOBAL APPEND PROPERTY TALVO_LAYER_PARTS_${layer_IN} ${folder})
    else()
        set_property(GLOBAL APPEND PROPERTY TALVO_LAYERS ${folder})
    endif()
endfunction()

# talvo_layer_libraries(<variable> <folder>): the libraries of the folders
# <folder> uses; a used folder without a library of its own stands for the
# libraries of the folders it uses
function(talvo_layer_libraries variable folder)
    set(libraries)
    get_property(uses GLOBAL PROPERTY TALVO_LAYER_USES_${folder})
    foreach(used IN LISTS uses)
        get_property(library GLOBAL PROPERTY TALVO_LIBRARY_${used})
        if(library)
            list(APPEND libraries ${library})
        else()
            talvo_layer_libraries(below ${used})
            list(APPEND libraries ${below})
        endif()
    endforeach()
    set(${variable} ${libraries} PARENT_SCOPE)
endfunction()

# talvo_link_layers(): links every folder library to the libraries of the
# folders its layer uses, and to nothing else of the tree: the table is
# ordered, so the libraries link one way, without cycles
function(talvo_link_layers)
    get_property(layers GLOBAL PROPERTY TALVO_LAYERS)
    foreach(folder IN LISTS layers)
        get_property(library GLOBAL PROPERTY TALVO_LIBRARY_${folder})
        if(library)
            talvo_layer_libraries(used ${folder})
            if(used)
                talvo_link(${library} ${used})
            endif()
        endif()
    endforeach()
endfunction()
