# The sources of the tests, the benchmarks and the fuzz targets are listed
# by name, so that nothing is built that nobody meant to build. The other
# side of that is a new file nobody listed, which would never be built or
# run: kestrel_check_listed stops the configuration and names it.
#
#   kestrel_check_listed(PATTERNS <glob>... LISTED <file>...)
#
# PATTERNS are the files that must all be listed (globs relative to the
# calling CMakeLists.txt); LISTED are the listed files, relative to it too.
# The check is looked at again on every build, so adding a file is noticed
# at once.
function(kestrel_check_listed)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PATTERNS;LISTED")
    set(listed "")
    foreach(file IN LISTS arg_LISTED)
        get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND listed ${path})
    endforeach()
    set(patterns "")
    foreach(pattern IN LISTS arg_PATTERNS)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    endforeach()
    file(GLOB on_disk CONFIGURE_DEPENDS ${patterns})
    set(unlisted "")
    foreach(path IN LISTS on_disk)
        if(NOT path IN_LIST listed)
            file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
            list(APPEND unlisted ${name})
        endif()
    endforeach()
    if(unlisted)
        list(JOIN unlisted "\n  " names)
        file(RELATIVE_PATH lists ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
        message(FATAL_ERROR "Not listed in ${lists} (add them to a list there):\n  ${names}")
    endif()
endfunction()
