# Runs clang-tidy, with the repository's .clang-tidy, over the .cpp files of one source folder that the build compiles
# (those of FOLDER in BUILD_DIR's compile_commands.json, so a file the build leaves out on this system is left out
# here too), and fails on any finding, in those files or in the product headers they include (.clang-tidy's
# HeaderFilterRegex). It needs the configured build's compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS).
# Without clang-tidy the check prints a message that the test's SKIP_REGULAR_EXPRESSION matches.
#   cmake -DCLANG_TIDY=<program or NOTFOUND> -DSOURCE_DIR=<root> -DBUILD_DIR=<build> -DFOLDER=<folder> -P CheckTidy.cmake
if(NOT CLANG_TIDY)
    message("clang-tidy was not found: the checks of .clang-tidy are not run (scripts/setup installs clang-tidy)")
    return()
endif()

execute_process(COMMAND "${CLANG_TIDY}" --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version MATCHES "version 14\\.")
    message(FATAL_ERROR "${CLANG_TIDY} is \"${version}\"; .clang-tidy lists the checks of clang-tidy 14")
endif()

set(database "${BUILD_DIR}/compile_commands.json")
if(NOT EXISTS "${database}")
    message(FATAL_ERROR "${database} is missing: configure the build with CMAKE_EXPORT_COMPILE_COMMANDS")
endif()
file(READ "${database}" commands)
string(JSON count LENGTH "${commands}")
set(files)
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON file GET "${commands}" ${index} file)
        file(TO_CMAKE_PATH "${file}" file)
        string(FIND "${file}" "${SOURCE_DIR}/${FOLDER}/" at)
        if(at EQUAL 0 AND file MATCHES "\\.cpp$")
            list(APPEND files "${file}")
        endif()
    endforeach()
endif()
list(REMOVE_DUPLICATES files)
list(LENGTH files fileCount)
if(fileCount EQUAL 0)
    message(FATAL_ERROR "the build compiles no source of ${FOLDER}/")
endif()

# Every finding is an error here; .clang-tidy leaves them warnings for a run by hand.
execute_process(COMMAND "${CLANG_TIDY}" -p "${BUILD_DIR}" --quiet --warnings-as-errors=* ${files}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE findings ERROR_VARIABLE log)
if(NOT result EQUAL 0)
    # Its count of what it left out in system headers after each file says nothing here.
    string(REGEX REPLACE "[0-9]+ warnings? generated\\.\n" "" log "${log}")
    message(FATAL_ERROR "${findings}\n${log}\nclang-tidy found the above in ${FOLDER}/")
endif()
message(STATUS "${fileCount} files of ${FOLDER}/ pass clang-tidy")
