// Application core: start-up, the tick and its presentation, shutdown, the
// on-screen text and the left-button press detector.
#ifndef TARVELLO_APP_H
#define TARVELLO_APP_H

#include <atomic>

struct BITMAP;

// Ticks fallen due and not yet run; the only datum shared with the timer
// thread.
extern std::atomic<int> speed;

extern BITMAP *bufor;
extern BITMAP *wall;
extern BITMAP *player;
extern BITMAP *cross;
extern BITMAP *grass;

extern const char TITLE_LINE[];

void start();
void increment_speed();
void game_tick();
void generuj_bufor();
void end();

// Leaves graphics mode, shows the message, shuts the library down and ends
// the process with status 1.
[[noreturn]] void fatal_startup(const char *message);

// Left-button press detector: lpm_pressed is 1 in exactly one tick per press.
extern unsigned char lpm_last;
extern unsigned char lpm_pressed;
void mouse_step();
bool mouse_lpm_press();

#endif
