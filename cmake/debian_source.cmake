# A library's sources as Debian ships them, patches applied, fetched once into
# the build tree by apt-get source from the archives this machine installs
# from: the same code as the system's own library, with nothing copied into
# the project.
#   flag_debian_source(giflib giflib_dir)  # giflib_dir: the unpacked tree
function(flag_debian_source package result)
  set(root ${PROJECT_BINARY_DIR}/debian-source/${package})
  file(GLOB unpacked LIST_DIRECTORIES true ${root}/${package}-*)
  if(NOT unpacked)
    # The binary archives of the system's lists, as source archives, in an apt
    # state of the build tree's own.
    set(apt ${root}/apt)
    file(MAKE_DIRECTORY ${apt}/sources ${apt}/lists/partial ${apt}/cache/archives/partial)
    file(GLOB system_lists /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    file(GLOB system_sources /etc/apt/sources.list.d/*.sources)
    set(source_lists "")
    foreach(list ${system_lists})
      file(STRINGS ${list} lines REGEX "^deb ")
      foreach(line ${lines})
        string(REGEX REPLACE "^deb " "deb-src " line "${line}")
        string(APPEND source_lists "${line}\n")
      endforeach()
    endforeach()
    file(WRITE ${apt}/sources/system.list "${source_lists}")
    foreach(sources ${system_sources})
      file(READ ${sources} text)
      string(REGEX REPLACE "Types: deb\n" "Types: deb-src\n" text "${text}")
      get_filename_component(name ${sources} NAME)
      file(WRITE ${apt}/sources/${name} "${text}")
    endforeach()
    set(options -q -o Dir::Etc::SourceList=${apt}/sources/system.list -o Dir::Etc::SourceParts=${apt}/sources
      -o Dir::State::Lists=${apt}/lists -o Dir::Cache=${apt}/cache)
    message(STATUS "Fetching Debian's source package ${package}")
    execute_process(COMMAND apt-get ${options} update OUTPUT_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
      execute_process(COMMAND apt-get ${options} source ${package} WORKING_DIRECTORY ${root}
        OUTPUT_QUIET RESULT_VARIABLE status)
    endif()
    file(GLOB unpacked LIST_DIRECTORIES true ${root}/${package}-*)
    if(NOT status EQUAL 0 OR NOT unpacked)
      message(FATAL_ERROR "Debian's source package ${package} could not be fetched (apt-get source, which "
        "needs dpkg-dev and the network)")
    endif()
  endif()
  set(${result} ${unpacked} PARENT_SCOPE)
endfunction()
