# Checks that every .cpp and .h of the source tree is formatted as the repository's .clang-format says, with
# clang-format 14 (other versions format some constructs differently). The source tree is every top-level folder of
# SOURCE_DIR that holds a CMakeLists.txt, so a new folder is checked without being listed here, and a build folder
# is not. Without clang-format the check prints a message that the test's SKIP_REGULAR_EXPRESSION matches.
#   cmake -DCLANG_FORMAT=<program or NOTFOUND> -DSOURCE_DIR=<root> -P CheckFormat.cmake
if(NOT CLANG_FORMAT)
    message("clang-format was not found: formatting is not checked (scripts/setup installs clang-format)")
    return()
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version MATCHES "version 14\\.")
    message(FATAL_ERROR "${CLANG_FORMAT} is \"${version}\"; the repository is formatted with clang-format 14")
endif()

file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/*")
set(files)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" AND EXISTS "${entry}/CMakeLists.txt")
        file(GLOB_RECURSE sources "${entry}/*.cpp" "${entry}/*.h")
        list(APPEND files ${sources})
    endif()
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files} RESULT_VARIABLE result ERROR_VARIABLE problems)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${problems}\nFormat these files with: clang-format -i <file>")
endif()
message(STATUS "${count} files formatted as .clang-format says")
