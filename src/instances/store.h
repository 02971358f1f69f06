// The instance store: every world object (player, crates, bullets) is one
// record in a fixed store, created and never removed, stepped once per tick
// by its kind.
//
// Owns obj, obiects and last_created_id. Records are written by creation,
// by their own steps, and by crates and bullets pushing the record whose
// index the collision map gives (its speeds only).
#ifndef TARVELLO_STORE_H
#define TARVELLO_STORE_H

enum {
    KIND_SPENT_BULLET = 0,
    KIND_CRATE = 2,
    KIND_PLAYER = 3,
    KIND_BULLET = 4,
};

enum { MAX_INSTANCES = 4500000 };

struct Instance {
    float x;
    float y;
    float xprevious;
    float yprevious;
    float xspeed;
    float yspeed;
    float direction;
    int id;
    int type;

    void step();
    void colmark();
};

extern Instance (&obj)[MAX_INSTANCES];
extern int obiects;
extern int last_created_id;

// A creation at a full store is refused: nothing is written, and the speed
// setters that follow it touch no record.
void instance_create(int type, int x, int y);
void instance_set_xspeed(float v);
void instance_set_yspeed(float v);

// Both loops visit the records in index order, reading obiects anew before
// each visit, so a record created during a pass is visited in it.
void instance_colision_mark();
void instance_step();

// A push wrote record h's speeds: a crate it woke is stepped in its turn.
void instance_pushed(int h);

// The loops find the records near the view through an index of positions,
// and read a packed copy of the records' hot fields, both of which creation,
// the speed setters, pushes and each record's own step keep up to date. Code
// that writes records or obiects directly rebuilds them with this.
void instances_reindex();

#endif
