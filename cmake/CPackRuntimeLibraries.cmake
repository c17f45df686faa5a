# Read by CPack once per package it makes (CPACK_PROJECT_CONFIG_FILE). For the Debian package,
# adds to the dependencies dpkg-shlibdeps computes the libraries the programs open by name at run
# time (the framework's X11 libraries), which no linker records: each such name found in the
# programs, and not already linked, becomes the package that provides it on this machine.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

include("${CPACK_VOKRA_PROGRAMS_FILE}")
set(linked)
set(opened)
foreach(program IN LISTS VOKRA_PACKAGED_PROGRAMS)
    execute_process(COMMAND objdump -p "${program}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
    string(REGEX REPLACE "NEEDED +" "" needed "${needed}")
    list(APPEND linked ${needed})
    file(STRINGS "${program}" names REGEX "^lib[A-Za-z0-9_+-]+\\.so\\.[0-9]+$")
    list(APPEND opened ${names})
endforeach()
list(REMOVE_DUPLICATES opened)
list(REMOVE_ITEM opened ${linked})

set(packages)
foreach(library IN LISTS opened)
    execute_process(COMMAND dpkg-query -S "*/${library}" OUTPUT_VARIABLE owners RESULT_VARIABLE missing
        ERROR_QUIET)
    if(missing)
        message(WARNING "${library} is opened at run time but no installed package provides it")
        continue()
    endif()
    string(REGEX MATCH "^[^:,]+" package "${owners}")
    list(APPEND packages "${package}")
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
list(JOIN packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Opened at run time: ${opened} (${CPACK_DEBIAN_PACKAGE_DEPENDS})")
