# Installs the instrument the way Linux instruments are laid out under a prefix (the bundles in
# lib/vst3 and lib/lv2, the programs in bin, the desktop entry, icon, manual pages and documents
# in share), and has CPack make two packages of that one installation: a Debian package for
# /usr and a portable archive with scripts that install it into the user's home.
# Included from the top-level CMakeLists.txt after the plug-in and the tool are defined.

set(vokra_packaging_dir "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(vokra_generated_dir "${CMAKE_CURRENT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${vokra_generated_dir}")

# The manual page is made from the tool's own --help and --version, so it says what the tool says;
# relinking the tool makes it again.
find_program(VOKRA_HELP2MAN help2man)
set(vokra_man_pages "${vokra_generated_dir}/vokra-standalone.1.gz")
if(VOKRA_HELP2MAN)
    # help2man finds the synopsis and the options by the words GNU tools print (Usage:, or:,
    # Options:); the tool's help is shown to help2man in those words.
    set(vokra_help "${vokra_generated_dir}/vokra-help/vokra")
    file(GENERATE OUTPUT "${vokra_help}"
        CONTENT "#!/bin/sh\n\"$<TARGET_FILE:vokra_cli>\" \"$@\" | sed -e 's/^usage:/Usage:/' -e 's/^       vokra /  or:  vokra /' -e 's/^options:$/Options:/'\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT "${vokra_generated_dir}/vokra.1.gz"
        COMMAND "${VOKRA_HELP2MAN}" --no-info --section 1
            --name "render layered one-shot samples from sample folders"
            --output "${vokra_generated_dir}/vokra.1" "${vokra_help}"
        COMMAND gzip -9nf "${vokra_generated_dir}/vokra.1"
        DEPENDS vokra_cli "${vokra_help}"
        VERBATIM)
    list(APPEND vokra_man_pages "${vokra_generated_dir}/vokra.1.gz")
else()
    message(WARNING "help2man is missing (scripts/setup.sh installs it): the installation and the "
                    "packages will lack the manual page of vokra")
endif()

# Debian wants the change log of a package made by its own authors as changelog.gz; this one
# carries the version the project holds and the time of the last commit, so that building the
# same commit again gives the same log (the time of the configuration outside a clone).
execute_process(COMMAND git log -1 --format=%cD WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    OUTPUT_VARIABLE VOKRA_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VOKRA_RELEASE_DATE)
    string(TIMESTAMP VOKRA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file("${vokra_packaging_dir}/changelog.in" "${vokra_generated_dir}/changelog" @ONLY)

# Debian's compression: the highest, without a name or time stamp, so that equal text gives an
# equal file.
add_custom_command(OUTPUT "${vokra_generated_dir}/changelog.gz"
    COMMAND gzip -9n -c "${vokra_generated_dir}/changelog" > "${vokra_generated_dir}/changelog.gz"
    DEPENDS "${vokra_generated_dir}/changelog")
add_custom_command(OUTPUT "${vokra_generated_dir}/vokra-standalone.1.gz"
    COMMAND gzip -9n -c "${vokra_packaging_dir}/vokra-standalone.1" > "${vokra_generated_dir}/vokra-standalone.1.gz"
    DEPENDS "${vokra_packaging_dir}/vokra-standalone.1")
add_custom_target(vokra_package_documents ALL
    DEPENDS ${vokra_man_pages} "${vokra_generated_dir}/changelog.gz")

# The bundles are installed whole, as the framework made them; the stand-alone instrument shares
# the tool's name in the build folder and takes another one here.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:vokra_core_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION lib/vst3 COMPONENT vokra)
install(DIRECTORY "$<TARGET_FILE_DIR:vokra_core_LV2>" DESTINATION lib/lv2 COMPONENT vokra)
install(PROGRAMS "$<TARGET_FILE:vokra_cli>" DESTINATION bin COMPONENT vokra)
install(PROGRAMS "$<TARGET_FILE:vokra_core_Standalone>" DESTINATION bin RENAME vokra-standalone
    COMPONENT vokra)
install(FILES "${vokra_packaging_dir}/vokra.desktop" DESTINATION share/applications COMPONENT vokra)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/resources/vokra.svg"
    DESTINATION share/icons/hicolor/scalable/apps COMPONENT vokra)
install(FILES ${vokra_man_pages} DESTINATION share/man/man1 COMPONENT vokra)
install(FILES "${vokra_packaging_dir}/copyright" "${vokra_generated_dir}/changelog.gz"
    DESTINATION share/doc/vokra COMPONENT vokra)

# An installation with stripping (cmake --install --strip, or CPack) strips the four programs the
# way Debian does: the plug-ins keep only the symbols the hosts look up.
install(CODE "set(vokra_strip \"${CMAKE_STRIP}\")" COMPONENT vokra)
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        file(GLOB plugins "${root}/lib/vst3/vokra.vst3/Contents/*/vokra.so" "${root}/lib/lv2/vokra.lv2/*.so")
        foreach(plugin IN LISTS plugins)
            execute_process(COMMAND "${vokra_strip}" --remove-section=.comment --remove-section=.note
                --strip-unneeded "${plugin}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
        foreach(program vokra vokra-standalone)
            execute_process(COMMAND "${vokra_strip}" --remove-section=.comment --remove-section=.note
                "${root}/bin/${program}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
]] COMPONENT vokra)

# Only the archive carries the scripts that install it into the user's home.
install(PROGRAMS "${vokra_packaging_dir}/install.sh" "${vokra_packaging_dir}/uninstall.sh"
    DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

# The framework opens the X11 libraries itself when a window first opens, so the linker never
# lists them; cmake/CPackRuntimeLibraries.cmake finds their names in these programs when CPack
# runs and adds their packages to what dpkg-shlibdeps computes.
file(GENERATE OUTPUT "${vokra_generated_dir}/packaged-programs.cmake" CONTENT
    "set(VOKRA_PACKAGED_PROGRAMS \"$<TARGET_FILE:vokra_cli>;$<TARGET_FILE:vokra_core_Standalone>;$<TARGET_FILE:vokra_core_VST3>;$<TARGET_FILE:vokra_core_LV2>\")\n")
set(CPACK_VOKRA_PROGRAMS_FILE "${vokra_generated_dir}/packaged-programs.cmake")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/CPackRuntimeLibraries.cmake")

set(CPACK_PACKAGE_NAME vokra)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane <support@corvane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://corvane.example")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "layered one-shot sample instrument (VST3, LV2, stand-alone)")
# Debian shows the description as written, line by line.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "VOKRA layers four one-shot samples into one hit. Each of four slots draws a"
    "file from its own folder, filtered by a sample type recognised from file"
    "names, and the four layers play together on every MIDI note through their"
    "own voice chains, a three-band crossover and a master stage. Dice re-roll"
    "samples and settings; the result is rendered, cropped and exported as a new"
    "sample or saved as a preset."
    ""
    "This package holds the VST3 and LV2 plug-ins, the stand-alone instrument"
    "(vokra-standalone) and the command-line tool (vokra), which renders layered"
    "one-shots from sample folders without a window.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The archive holds the installation and, beside it, the two scripts: one folder named like the file.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vokra archive)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_FILE_NAME "vokra-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_ARCHIVE_FILE_NAME}")

include(CPack)

if(VOKRA_TESTS)
    add_subdirectory(tests/package)
endif()
