# Run by the build in the build folder: the simulator plays the title with
# title-shot.script and takes its picture, and the icon tool cuts "DRIFT" and
# "KEY 2" out of the title and stacks them into the square icon.
# Takes SIM, ICON_TOOL, DATA_DIR, SCRIPT and OUTPUT.
execute_process(
  COMMAND ${SIM} --dir ${DATA_DIR} --idle 5 --script ${SCRIPT}
  RESULT_VARIABLE status
  OUTPUT_QUIET
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The simulator could not take the title screen (status ${status}): ${errors}")
endif()
# On the VGA screen (640x480) the title stands at the top, its letters from
# row 16 to row 62: "DRIFT" from column 101 to 286, "KEY 2" from 343 to 536.
execute_process(
  COMMAND ${ICON_TOOL} --shot title.png --output ${OUTPUT} --size 128
          --piece 97,12,194,55 --piece 339,12,202,55
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The icon tool failed (status ${status})")
endif()
