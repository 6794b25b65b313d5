cmake_minimum_required(VERSION 3.25)
# Writes OUTPUT with the build identifier of the checkout at SOURCE_DIR.
# configure_file leaves the file untouched when its text is unchanged.
execute_process(
    COMMAND git -C ${SOURCE_DIR} rev-parse --short=9 HEAD
    OUTPUT_VARIABLE revision
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
if(NOT result EQUAL 0 OR NOT revision MATCHES "^[0-9a-f]+$")
    set(revision "000000000")
endif()
string(SUBSTRING "${revision}000000000" 0 9 TALVO_BUILD_ID)
file(WRITE ${OUTPUT}.in
"// Generated at build time; do not edit.
namespace talvo {
extern const char buildIdentifier[] = \"@TALVO_BUILD_ID@\";
}
")
configure_file(${OUTPUT}.in ${OUTPUT} @ONLY)
