# Links a program as qorm is linked: against the C library alone, and
# statically when QORM_STATIC is on.
function(qorm_link_program target)
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  if(QORM_STATIC)
    # A static position-independent program would relocate itself at every
    # start; the static build stays a plain static executable.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
