# Build-time facts compiled into the program: the build identifier (the git
# revision, nine hex digits) is refreshed on every build, so a commit never
# leaves a stale identifier behind; the licence texts of the libraries that
# the program includes are taken from the installed Debian packages.
set(TALVO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${TALVO_GENERATED_DIR})

add_custom_target(talvo_buildid
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DOUTPUT=${TALVO_GENERATED_DIR}/BuildId.cpp
        -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildId.cmake
    BYPRODUCTS ${TALVO_GENERATED_DIR}/BuildId.cpp
    COMMENT "Checking the build identifier"
    VERBATIM)

# The libraries whose licences the program prints, as "<name>=<Debian package
# holding its copyright file>", in the order of the listing.
set(TALVO_LICENSED_LIBRARIES
    "LLVM=libllvm13"
    "Boost=libboost1.81-dev"
    "OpenSSL=libssl3"
    "jemalloc=libjemalloc2"
    "tsl hopscotch-map=libtsl-hopscotch-map-dev")

set(copyrightFiles)
foreach(library IN LISTS TALVO_LICENSED_LIBRARIES)
    string(REGEX REPLACE "^[^=]*=" "" package "${library}")
    set(copyrightFile /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyrightFile})
        message(FATAL_ERROR "The copyright file ${copyrightFile} of the Debian package '${package}' is missing; "
            "the licence texts are generated from it. Install the package (scripts/install-deps).")
    endif()
    list(APPEND copyrightFiles ${copyrightFile})
endforeach()

# Debian's interpreter, which scripts/install-deps installs, rather than a user's shim
if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
    OUTPUT ${TALVO_GENERATED_DIR}/LicenseTexts.cpp
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/GenerateLicenseTexts.py
        --output ${TALVO_GENERATED_DIR}/LicenseTexts.cpp
        --depfile ${TALVO_GENERATED_DIR}/LicenseTexts.d
        ${TALVO_LICENSED_LIBRARIES}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/GenerateLicenseTexts.py ${copyrightFiles}
    DEPFILE ${TALVO_GENERATED_DIR}/LicenseTexts.d
    COMMENT "Generating the library licence texts"
    VERBATIM)

add_library(talvo_buildinfo STATIC
    ${TALVO_GENERATED_DIR}/BuildId.cpp
    ${TALVO_GENERATED_DIR}/LicenseTexts.cpp)
add_dependencies(talvo_buildinfo talvo_buildid)
target_include_directories(talvo_buildinfo PUBLIC ${PROJECT_SOURCE_DIR})
