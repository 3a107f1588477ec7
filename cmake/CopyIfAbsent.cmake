# Copies every file of SOURCE_DIR into DESTINATION_DIR that is not there yet: files a user or the
# program changed beside the executable are never overwritten by a build.
file(GLOB files "${SOURCE_DIR}/*")
foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(NOT EXISTS "${DESTINATION_DIR}/${name}")
        file(COPY "${file}" DESTINATION "${DESTINATION_DIR}")
    endif()
endforeach()
