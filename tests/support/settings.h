// Settings that the test programs take from the environment: whole numbers
// within stated limits (a count of runs, a number of ticks, a seed). Each is
// declared once, at namespace scope, and read through that declaration:
//
//   NumberSetting runs_setting("TARVELLO_PROCESS_RUNS", 1, 10000);
//   long runs = setting_value(runs_setting, 20);
//   NumberSetting seed_setting("TARVELLO_SOAK_SEED", 0, 4294967295L);
//   unsigned long seed = seed_value(seed_setting);   // random when unset
//
// The declarations gather in one list, which main() checks before any test
// runs (check_settings), so that a bad value stops the program with a message
// naming the variable and status 2, never ignored and never half-way through
// a run. An unset or empty variable gives the caller's default.
#ifndef TARVELLO_SETTINGS_H
#define TARVELLO_SETTINGS_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>

struct NumberSetting {
    const char *name;
    long min, max;
    NumberSetting *next;
    NumberSetting(const char *name_, long min_, long max_);
};

inline NumberSetting *&settings_declared()
{
    static NumberSetting *first = nullptr;
    return first;
}

inline NumberSetting::NumberSetting(const char *name_, long min_, long max_)
    : name(name_), min(min_), max(max_), next(settings_declared())
{
    settings_declared() = this;
}

inline const char *setting_text(const NumberSetting &s)
{
    const char *v = getenv(s.name);
    return v && *v ? v : nullptr;
}

// Digits, with a minus sign at most in front: no spaces, no "+", no "0x",
// no fractions or exponents, and nothing strtol would take only in part.
inline bool setting_parse(const NumberSetting &s, const char *text, long *out)
{
    const char *p = text[0] == '-' ? text + 1 : text;
    if (!*p)
        return false;
    for (; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    errno = 0;
    long n = strtol(text, nullptr, 10);
    if (errno == ERANGE || n < s.min || n > s.max)
        return false;
    *out = n;
    return true;
}

inline void setting_refuse(const NumberSetting &s, const char *text)
{
    fprintf(stderr, "%s: \"%s\" is not a whole number from %ld to %ld\n", s.name, text, s.min,
            s.max);
}

// The value, or fallback when the variable is unset or empty. A bad value
// ends the program here too, for a setting read where main() did not check.
inline long setting_value(const NumberSetting &s, long fallback)
{
    const char *text = setting_text(s);
    long n = fallback;
    if (text && !setting_parse(s, text, &n)) {
        setting_refuse(s, text);
        exit(2);
    }
    return n;
}

// A seed: the setting's value, or a fresh random one within its limits when
// the variable is unset, so that every seed a run prints can be given back.
inline unsigned long seed_value(const NumberSetting &s)
{
    if (setting_text(s))
        return (unsigned long)setting_value(s, 0);
    std::uniform_int_distribution<long> pick(s.min, s.max);
    std::random_device device;
    return (unsigned long)pick(device);
}

// Every declared setting checked, each bad one reported; false if any was.
inline bool check_settings()
{
    bool ok = true;
    for (const NumberSetting *s = settings_declared(); s; s = s->next) {
        const char *text = setting_text(*s);
        long n;
        if (text && !setting_parse(*s, text, &n)) {
            setting_refuse(*s, text);
            ok = false;
        }
    }
    return ok;
}

#endif
