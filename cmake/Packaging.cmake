# Installs the instrument the way Linux instruments are laid out under a prefix (the bundles in
# lib/vst3 and lib/lv2, the programs in bin, the desktop entry, icon, manual pages and documents
# in share).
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
