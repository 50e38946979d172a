# Helpers shared by the subdirectories.

# Collects the C/C++ sources of a folder (not recursing), so a new unit needs no edit of a list.
function(tobolar_sources out dir)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The engine, the platform layer, the libraries and the stub must stay free of Qt: they are used by
# the command-line tool and the stub, and the libraries are loaded by any caller.
function(tobolar_check_no_qt)
    foreach(target ${ARGN})
        if(TARGET ${target})
            get_target_property(libs ${target} LINK_LIBRARIES)
            if(libs AND "${libs}" MATCHES "Qt[0-9]*::")
                message(FATAL_ERROR "${target} must not link Qt (links: ${libs})")
            endif()
        endif()
    endforeach()
endfunction()
