# Build helpers shared by every folder of the tree.

set(ZEV_COMMON_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    FST_DONT_DEPRECATE_UNKNOWN=1)

set(ZEV_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_devices juce::juce_audio_utils juce::juce_dsp
    juce::juce_opengl)

# Our own sources only: JUCE's recommended warnings plus -Werror. The warnings GCC draws from its optimiser's
# flow analysis stay warnings: they differ from one optimisation level and compiler release to the next, and
# the tests build without optimisation, so an error there would first show on a user's Release build.
set(ZEV_OWN_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wreorder
    -Wsign-compare -Wunused-parameter -Wno-missing-field-initializers -Werror
    -Wno-error=dangling-pointer -Wno-error=deprecated-declarations -Wno-error=maybe-uninitialized
    -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread)

# FST stands in for the VST2 SDK. JUCE's VST2 code writes past two of its structs, so the shim
# generated here pads them to the sizes JUCE expects.
function(zev_make_vst2_shim)
    pkg_check_modules(FST REQUIRED fst)
    find_file(ZEV_FST_HEADER fst.h PATHS ${FST_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)
    file(READ "${ZEV_FST_HEADER}" fst)
    set(pin_old "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);")
    set(pin_new "  char shortLabel[8];\n  char _zevPadding[48];\n} FST_UNKNOWN(t_fstPinProperties);")
    set(spk_old "  t_fstSpeakerProperties speakers[];\n} t_fstSpeakerArrangement;")
    set(spk_new "  t_fstSpeakerProperties speakers[8];\n} t_fstSpeakerArrangement;")
    foreach(pair "pin" "spk")
        string(FIND "${fst}" "${${pair}_old}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "fst.h at ${ZEV_FST_HEADER} changed: cannot apply the ${pair} correction")
        endif()
        string(REPLACE "${${pair}_old}" "${${pair}_new}" fst "${fst}")
    endforeach()
    # Its reminders to itself are not ours to act on.
    string(REGEX REPLACE "# *warning [^\n]*" "" fst "${fst}")
    set(dir "${CMAKE_BINARY_DIR}/vst2sdk/pluginterfaces/vst2.x")
    file(WRITE "${dir}/fst.h.new" "${fst}")
    file(COPY_FILE "${dir}/fst.h.new" "${dir}/fst.h" ONLY_IF_DIFFERENT)
    foreach(h aeffect.h aeffectx.h)
        file(WRITE "${dir}/${h}.new" "#pragma once\n#define FST2VST 1\n#include \"fst.h\"\n")
        file(COPY_FILE "${dir}/${h}.new" "${dir}/${h}" ONLY_IF_DIFFERENT)
    endforeach()
    juce_set_vst2_sdk_path("${CMAKE_BINARY_DIR}/vst2sdk")
endfunction()

function(zev_add_juce_library)
    add_library(zev_juce STATIC)
    target_link_libraries(zev_juce
        PRIVATE ${ZEV_JUCE_MODULES} juce::juce_vst3_headers juce_vst2_sdk
        PUBLIC juce::juce_recommended_config_flags PkgConfig::ZEV_CODECS)
    target_compile_definitions(zev_juce PUBLIC ${ZEV_COMMON_DEFINITIONS}
        PRIVATE JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=1)
    # The host plays through JACK where there is no sound card (a test starts JACK's dummy back end). JUCE
    # loads libjack at run time and needs only its headers here; the flag goes to the device module alone,
    # so no other object of the tree changes with it.
    find_path(ZEV_JACK_INCLUDE jack/jack.h)
    if(ZEV_JACK_INCLUDE)
        get_target_property(sources juce::juce_audio_devices INTERFACE_SOURCES)
        list(FILTER sources INCLUDE REGEX "/juce_audio_devices\\.cpp$")
        set_source_files_properties(${sources} TARGET_DIRECTORY zev_juce PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)
    else()
        message(WARNING "jack/jack.h not found (Debian's libjack-jackd2-dev): the host will have no JACK device type")
    endif()
    # Lets folder libraries see the module headers with exactly the definitions they were compiled with.
    add_library(zev_juce_headers INTERFACE)
    target_include_directories(zev_juce_headers SYSTEM INTERFACE $<TARGET_PROPERTY:zev_juce,INCLUDE_DIRECTORIES>)
    target_compile_definitions(zev_juce_headers INTERFACE $<TARGET_PROPERTY:zev_juce,COMPILE_DEFINITIONS>)
endfunction()

# JUCE's own translation units warn under GCC 12 (-Wdangling-pointer in its ListenerList, -Wstringop-overflow
# in its containers): false positives in code that is not ours, quietened on those files alone, in the
# targets that compile them, so our own code keeps every warning.
function(zev_quiet_juce_sources)
    get_target_property(core juce::juce_core INTERFACE_SOURCES)
    list(FILTER core INCLUDE REGEX "/juce_core\\.cpp$")
    get_filename_component(modules "${core}" DIRECTORY)
    get_filename_component(modules "${modules}" DIRECTORY)
    file(GLOB sources "${modules}/*/*.cpp")
    # JUCE 7.0.5's GIF decoder, which decodes JUCE's own dragging-hand cursor, reads its code buffer at index -2:
    # the bounds check would stop every sanitizer process that makes that cursor.
    set(graphics "${sources}")
    list(FILTER graphics INCLUDE REGEX "/juce_graphics\\.cpp$")
    foreach(target IN LISTS ARGN)
        set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     -Wno-dangling-pointer -Wno-stringop-overflow)
        if(ZEV_SANITIZE STREQUAL "address")
            set_property(SOURCE ${graphics} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                         -fno-sanitize=bounds)
        endif()
    endforeach()
endfunction()

function(zev_target_name folder out)
    string(REPLACE "/" "_" n "${folder}")
    set(${out} "zev_${n}" PARENT_SCOPE)
endfunction()

# One static library per source folder, from every .cpp in it; a folder without sources is skipped.
function(zev_add_folder folder)
    zev_target_name("${folder}" target)
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h")
    if(NOT sources)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE zev_juce_headers)
    else()
        add_library(${target} STATIC ${sources} ${headers})
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC zev_juce_headers)
        # Programs get the JUCE library after every folder library; the plug-in compiles JUCE itself and
        # says so with ZEV_OWN_JUCE.
        target_link_libraries(${target} INTERFACE "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:ZEV_OWN_JUCE>>>:zev_juce>")
        # The plug-in's JUCE lives in its shared-code archive, which the linker has passed by the time it
        # reads our libraries: name it again after them.
        if(ZEV_PLUGINS)
            target_link_libraries(${target} INTERFACE
                "$<$<BOOL:$<TARGET_PROPERTY:ZEV_RELINK_JUCE>>:$<TARGET_LINKER_FILE:Zev>>")
        endif()
        target_compile_options(${target} PRIVATE ${ZEV_OWN_WARNINGS})
        set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
    foreach(dep IN LISTS ARGN)
        zev_target_name("${dep}" d)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            target_link_libraries(${target} INTERFACE ${d})
        else()
            target_link_libraries(${target} PUBLIC ${d})
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY ZEV_FOLDER_TARGETS ${target})
endfunction()

function(zev_add_benchmarks)
    file(GLOB benches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/bench/*_bench.cpp")
    foreach(src IN LISTS benches)
        get_filename_component(stem "${src}" NAME_WE)
        string(REGEX REPLACE "_bench$" "" stem "${stem}")
        add_executable(bench_${stem} "${src}")
        # Our libraries first so that the JUCE library after them resolves what they use.
        get_property(folders GLOBAL PROPERTY ZEV_FOLDER_TARGETS)
        target_link_libraries(bench_${stem} PRIVATE ${folders} zev_juce benchmark::benchmark_main)
        target_compile_options(bench_${stem} PRIVATE ${ZEV_OWN_WARNINGS})
        # Benchmarks over the shared test corpus find it beside the source tree.
        target_compile_definitions(bench_${stem} PRIVATE ZEV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endforeach()
endfunction()

# JUCE 7.0.5's VST3 wrapper trusts the size field of the private data it appends to a state and reads the
# private data as a ValueTree without limits: one corrupted byte crashes the host. The copy made here checks
# the whole state (zev::state::whyVst3StateIsUnsafe, core/HostStateGuard.cpp) before the wrapper reads it;
# Debian's JUCE stays as it is.
function(zev_patch_vst3_wrapper)
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(GET sources 0 original)
    get_filename_component(client "${original}" DIRECTORY)
    file(READ "${client}/VST3/juce_VST3_Wrapper.cpp" wrapper)
    set(old "    void setStateInformation (const void* data, int sizeAsInt)\n    {\n")
    set(new "${old}        if (const char* why = zev::state::whyVst3StateIsUnsafe (data, sizeAsInt > 0 ? (size_t) sizeAsInt : 0))\n        {\n            Logger::writeToLog (String (\"Quorl Zev: the host's state was not loaded: \") + why + \".\");\n            return;\n        }\n")
    string(FIND "${wrapper}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${client}/VST3/juce_VST3_Wrapper.cpp changed: cannot add the state check")
    endif()
    string(REPLACE "${old}" "${new}" wrapper "${wrapper}")
    # The copy lives elsewhere: its own includes must still find the module's files.
    string(REPLACE "#include \"../utility/" "#include \"${client}/utility/" wrapper "${wrapper}")
    set(prelude "#include <cstddef>\nnamespace zev::state { const char* whyVst3StateIsUnsafe (const void* data, std::size_t size) noexcept; }\n")
    set(dir "${CMAKE_BINARY_DIR}/juce_patched")

    # The buffer mapper copies each input bus's channel map, a vector, in every process call: on the audio
    # thread, and even for a bus that is off. The wrapper includes a copy that reads the map in place.
    get_filename_component(modules "${client}" DIRECTORY)
    set(common_header "${modules}/juce_audio_processors/format_types/juce_VST3Common.h")
    file(READ "${common_header}" common)
    set(old "            const auto mapping = map[busIndex];\n")
    string(FIND "${common}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${common_header} changed: cannot keep its channel maps off the audio thread's heap")
    endif()
    string(REPLACE "${old}" "            const auto& mapping = map[busIndex];\n" common "${common}")
    file(WRITE "${dir}/juce_VST3Common.h.new" "${common}")
    file(COPY_FILE "${dir}/juce_VST3Common.h.new" "${dir}/juce_VST3Common.h" ONLY_IF_DIFFERENT)
    set(old "#include <juce_audio_processors/format_types/juce_VST3Common.h>")
    string(FIND "${wrapper}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${client}/VST3/juce_VST3_Wrapper.cpp changed: cannot include the mended buffer mapper")
    endif()
    string(REPLACE "${old}" "#include \"${dir}/juce_VST3Common.h\"" wrapper "${wrapper}")
    file(WRITE "${dir}/juce_VST3_Wrapper.cpp.new" "${prelude}${wrapper}")
    file(COPY_FILE "${dir}/juce_VST3_Wrapper.cpp.new" "${dir}/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
    file(WRITE "${dir}/juce_audio_plugin_client_VST3.cpp.new" "#include \"${dir}/juce_VST3_Wrapper.cpp\"\n")
    file(COPY_FILE "${dir}/juce_audio_plugin_client_VST3.cpp.new" "${dir}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)
    foreach(t juce_audio_plugin_client_VST3 juce_audio_plugin_client_VST)
        get_target_property(sources ${t} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${dir}/juce_audio_plugin_client_VST3.cpp")
        set_target_properties(${t} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()
