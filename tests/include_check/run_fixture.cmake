# Configures the fixture project with and without the link from "user" to "base" and runs the
# include check on each: it must pass with the link and fail without, naming the include.
function(run_check links expected_rc expected_text)
    set(build ${WORK}/links_${links})
    file(REMOVE_RECURSE ${build})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${build} -G ${GENERATOR}
            -DKIVO_CMAKE_MODULE_DIR=${CMAKE_MODULE_DIR} -DUSER_LINKS_BASE=${links}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the fixture did not configure (links ${links}):\n${out}")
    endif()
    execute_process(COMMAND ${PYTHON} ${CHECK_SCRIPT} --root ${FIXTURE}
            --manifest ${build}/include_links_manifest.txt
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL expected_rc)
        message(FATAL_ERROR "links ${links}: the check ended with ${rc}, not ${expected_rc}:\n${out}")
    endif()
    string(FIND "${out}" "${expected_text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "links ${links}: the check did not say \"${expected_text}\":\n${out}")
    endif()
endfunction()

run_check(ON 0 "every include of")
run_check(OFF 1 "user/user.cpp:1: (target user) includes base/base.h, a header of base, but user does not link it")
