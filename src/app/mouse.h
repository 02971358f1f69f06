// The left-button press detector: lpm_pressed is 1 in exactly one tick per
// press, the tick whose mouse step first sees the button down after up.
//
// Owns lpm_last and lpm_pressed; only mouse_step writes them (and the tests'
// harness resets them).
#ifndef TARVELLO_MOUSE_H
#define TARVELLO_MOUSE_H

extern unsigned char lpm_last;
extern unsigned char lpm_pressed;

// Draws the debug line "MB now , before" into the back buffer, then moves
// the detector on the button's state now.
void mouse_step();

bool mouse_lpm_press();

#endif
