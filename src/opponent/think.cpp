#include "opponent/think.h"

#include <algorithm>
#include <cmath>

#include "match/outcome.h"
#include "match/tank.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// How far ahead it weighs a way of driving, in frames: long enough to stop (11 frames from top
// speed) or to turn away from the bird and the walls.
constexpr int HORIZON = 30;
// The frames at which a way of driving is judged for aim, range and exposure.
constexpr int JUDGED_AT[] = {8, 18, 30};
// The other tank's path, from the frame it sees: the delay, the horizon and a shot's longest
// flight, corner to corner of the flying zone.
constexpr int FLIGHT_FRAMES = 80;
constexpr int PATH_FRAMES = LONGEST_REACTION + HORIZON + FLIGHT_FRAMES + 2;
// A turn it sees the other tank make is expected to go on for this many frames.
constexpr int TURN_KEPT = 6;

constexpr double BIRD_CENTRE_X = BIRD_X + BIRD_BOX_SIZE / 2.0;
constexpr double BIRD_CENTRE_Y = BIRD_Y + BIRD_BOX_SIZE / 2.0;

// Ways of driving for the next frames: a first part held for some frames, then a second held to
// the horizon; each part a turn (+1 left, -1 right) and a throttle (+1 accelerate, -1 brake). All
// of them are weighed again every frame, and the first frame of the best is pressed.
struct Way {
  int turn;
  int throttle;
  int frames;  // of the first part
  int thenTurn;
  int thenThrottle;
};
constexpr Way WAYS[] = {
    // Held throughout.
    {0, 1, HORIZON, 0, 0},
    {1, 1, HORIZON, 0, 0},
    {-1, 1, HORIZON, 0, 0},
    {0, 0, HORIZON, 0, 0},
    {1, 0, HORIZON, 0, 0},
    {-1, 0, HORIZON, 0, 0},
    {0, -1, HORIZON, 0, 0},
    {1, -1, HORIZON, 0, 0},
    {-1, -1, HORIZON, 0, 0},
    // A turn, then straight on at speed: out of a corner, off a wall, round the bird.
    {1, 0, 10, 0, 1},
    {-1, 0, 10, 0, 1},
    {1, 0, 20, 0, 1},
    {-1, 0, 20, 0, 1},
    {1, 1, 10, 0, 1},
    {-1, 1, 10, 0, 1},
    {1, -1, 10, 0, 1},
    {-1, -1, 10, 0, 1},
};
constexpr int WAY_COUNT = sizeof WAYS / sizeof WAYS[0];

TankInputs inputsOf(int turn, int throttle) {
  TankInputs inputs{};
  inputs.turnLeft = turn > 0;
  inputs.turnRight = turn < 0;
  inputs.accelerate = throttle > 0;
  inputs.brake = throttle < 0;
  return inputs;
}

// The costs that weigh one way against another.
constexpr double COST_BIRD = 1e6;         // its tank on the bird: the match lost
constexpr double COST_HIT = 1e5;          // a shot on its tank: the match lost
constexpr double COST_WALL = 25.0;        // each frame pressed against a wall
constexpr double COST_NEAR_BIRD = 200.0;  // each frame within a few pixels of the bird
constexpr double COST_AIM = 60.0;         // per half turn away from the aim
constexpr double COST_SOLUTION = 100.0;   // aimed so that a shot would hit
constexpr double COST_EXPOSED = 10.0;     // in the other tank's line of fire
constexpr double COST_IN_LINE = 10.0;     // where a shot it may fire, or have fired, would meet it
constexpr double COST_RANGE = 20.0;       // per range's width too near
constexpr double COST_POST = 25.0;        // per 100 pixels from its post
constexpr double COST_SLOW = 15.0;        // standing is being an easy target

constexpr double BIRD_MARGIN_TANK = 4.0;
constexpr double BIRD_MARGIN_SHOT = 2.0;
constexpr double SHOT_MARGIN = 2.0;

double wrapAngle(double a) {
  while (a > PI) a -= 2.0 * PI;
  while (a <= -PI) a += 2.0 * PI;
  return a;
}

// The direction of motion of a heading, as an angle: heading h moves along (-sin a, -cos a) with
// a = h * 3.14 / 180.
double angleOfHeading(int32_t heading) {
  return wrapAngle(headingRadians(heading));
}

// atan2 by a polynomial of its own (to about 1e-5 radians): the same on every system, where the
// library's may differ in its last bits, and cheaper.
double arcTangent(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (ax == 0.0 && ay == 0.0) return 0.0;
  const bool steep = ay > ax;
  const double z = steep ? ax / ay : ay / ax;
  const double z2 = z * z;
  double a =
      z * (0.99997726 +
           z2 * (-0.33262347 +
                 z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 - z2 * 0.01172120)))));
  if (steep) a = PI / 2.0 - a;
  if (x < 0.0) a = PI - a;
  return y < 0.0 ? -a : a;
}

double length(double dx, double dy) {
  return std::sqrt(dx * dx + dy * dy);
}

// The angle a tank would need to move along (dx, dy).
double angleToward(double dx, double dy) {
  return arcTangent(-dx, -dy);
}

// Distance from (px, py) to the segment from (ax, ay) to (bx, by).
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double length2 = vx * vx + vy * vy;
  double t = length2 > 0.0 ? ((px - ax) * vx + (py - ay) * vy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = ax + t * vx - px, dy = ay + t * vy - py;
  return std::sqrt(dx * dx + dy * dy);
}

// Whether the bird stands in the way of a line between two centres.
bool birdBetween(double ax, double ay, double bx, double by, double clearance) {
  return distanceToSegment(BIRD_CENTRE_X, BIRD_CENTRE_Y, ax, ay, bx, by) < clearance;
}

// A shot of the other tank, as far as it can be seen: where it was in the frame seen, its step,
// and how many steps it has left in the flying zone.
struct Threat {
  double x, y;  // where it is, or would be, k frames after the frame seen: (x, y) + k (vx, vy)
  double vx, vy;
  int first;  // the first of those frames it can meet the tank in
  int steps;  // the last
};

// Narrows a threat's frames to those in which it comes within reach of the tank, wherever the
// tank drives from `me` at its top speed; false when there are none. Most shots pass a tank's
// reach in a few frames, and only those frames are weighed on every way.
bool withinReach(Threat& threat, const TankSight& me, int ahead) {
  const double cx = tankCentreX(me) - SHOT_BOX_SIZE / 2.0;
  const double cy = tankCentreY(me) - SHOT_BOX_SIZE / 2.0;
  int first = 0, last = -1;
  for (int step = std::max(threat.first, ahead + 1); step <= threat.steps; ++step) {
    const double dx = threat.x + threat.vx * step - cx, dy = threat.y + threat.vy * step - cy;
    // Half a box, half a shot, the margin and a pixel more, and how far the tank may have driven.
    const double reach = TANK_BOX_SIZE / 2.0 + SHOT_BOX_SIZE + 3.0 + 3.3 * (step - ahead);
    if (dx * dx + dy * dy > 2.0 * reach * reach) continue;
    if (last < 0) first = step;
    last = step;
  }
  threat.first = first;
  threat.steps = last;
  return last >= 0;
}

constexpr double FIGHTING_RANGE = 320.0;
// A tank seen standing this many frames in a row is a turret.
constexpr int TURRET_FRAMES = 10;
// The most frames of turning it takes to swing onto a shot.
constexpr int SWING_FRAMES = 20;
// What its opening may cost more than the best way of driving.
constexpr double OPENING_SLACK = 150.0;
// How long it keeps to the place it goes to when it moves on.
constexpr int MOVING_ON_FRAMES = 40;
// How far from the bird it goes when it leaves a round of it.
constexpr double AWAY_FROM_BIRD = 180.0;

// Shots the other tank may have fired since the frame it saw, or may fire in the next frames, when
// it is turned toward it: every other frame, up to this many frames on.
constexpr int LOOKOUT = 6;
constexpr int MOST_UNSEEN = (LONGEST_REACTION + LOOKOUT) / 2 + 1;

struct Situation {
  int ahead;  // frames from the frame seen to the coming one's predecessor
  TankSight me;
  ShotSight mine[SHOT_POOL_SIZE];  // its own shots as they fly now
  TankSight path[PATH_FRAMES];     // the other tank, path[k] k frames after the frame seen
  Threat threats[SHOT_POOL_SIZE];
  int threatCount;
  Threat unseen[MOST_UNSEEN];
  int unseenCount;
  double unsure;   // pixels its own place may be off by: tanks that touch stop each other
  double urgency;  // 0 early in a match, rising to 1 when it has lasted long
  double postX;    // where it means to be when it has no line of fire: its tank's centre there
  double postY;
  double reach;      // how far off it aims at the other tank: far, at a tank that stands
  bool movingOn;     // it has gone long enough without firing, and goes somewhere else
  bool turret;       // the other tank has stood still for a while
  bool opening;      // on its way to where it chose to go first
  bool away;         // keeping away from the bird, out of a round without shots
  double holdAim;    // how much holding its aim is worth: the readier it fires, the less
  double clearance;  // how wide of the bird a line it drives to, or holds, must pass
};

// The steps a shot flies from where it is, at most `most`: until it leaves the zone, or meets the
// bird, which ends the match then and there.
int flightSteps(ShotSight shot, int most) {
  int steps = 0;
  while (steps < most && stepShot(shot) && !shotMeetsBird(shot.x, shot.y, 0.0)) ++steps;
  return steps;
}

const Sight& seenAt(const Mind& mind, int frame) {
  return mind.seen[frame % MEMORY_FRAMES];
}

// The heading change of a tank between two frames, in {-3, 0, 3}.
int32_t turnBetween(int32_t before, int32_t after) {
  int32_t change = after - before;
  if (change > 180) change -= 360;
  if (change < -180) change += 360;
  return std::clamp(change, -TURN_STEP, TURN_STEP);
}

void foresee(const Mind& mind, Situation& s) {
  const int now = mind.frames;
  const int seenFrame = std::max(0, now - mind.level.reactionFrames);
  const Sight& seen = seenAt(mind, seenFrame);
  const Sight& before = seenAt(mind, std::max(0, seenFrame - 1));
  const TankColour other = otherColour(mind.colour);
  s.ahead = now - seenFrame;

  // The other tank keeps doing what it was seen doing: a turn for a few frames, a change of speed
  // until the cap or a stop.
  const TankSight& last = seen.tanks[other];
  const int32_t turn = turnBetween(before.tanks[other].heading, last.heading);
  const double speedChange = last.speed - before.tanks[other].speed;
  TankInputs guess{};
  guess.accelerate = speedChange > 0.1;
  guess.brake = speedChange < -0.1;
  s.path[0] = last;
  for (int k = 1; k < PATH_FRAMES; ++k) {
    guess.turnLeft = turn > 0 && k <= TURN_KEPT;
    guess.turnRight = turn < 0 && k <= TURN_KEPT;
    s.path[k] = s.path[k - 1];
    stepSight(s.path[k], guess);
  }

  // Its own tank and shots: what it saw, carried on by what it has pressed since, as the match
  // would carry them, with the stop when it believes the tanks touch.
  s.me = seen.tanks[mind.colour];
  for (int i = 0; i < SHOT_POOL_SIZE; ++i) s.mine[i] = seen.shots[mind.colour][i];
  for (int k = seenFrame + 1; k <= now; ++k) {
    const TankInputs& pressed = mind.pressed[k % MEMORY_FRAMES];
    steerSight(s.me, pressed);
    if (pressed.fire) {
      for (ShotSight& shot : s.mine) {
        if (shot.active) continue;
        shot = spawnShot(s.me);
        break;
      }
    }
    moveSight(s.me);
    for (ShotSight& shot : s.mine) {
      if (shot.active) stepShot(shot);
    }
    const TankSight& foe = s.path[k - seenFrame];
    if (boxesMeet(tankBoxLeft(s.me), tankBoxTop(s.me), TANK_BOX_SIZE, TANK_BOX_SIZE,
                  tankBoxLeft(foe), tankBoxTop(foe), TANK_BOX_SIZE, TANK_BOX_SIZE)) {
      s.me.speed = 0.0;
    }
  }
  // Where the tanks were near each other in the frame it saw, a touch it could not see may have
  // stopped it short of where it believes it is.
  const TankSight& mineSeen = seen.tanks[mind.colour];
  const TankSight& itsSeen = seen.tanks[other];
  const double apart = std::max(std::fabs(tankCentreX(mineSeen) - tankCentreX(itsSeen)),
                                std::fabs(tankCentreY(mineSeen) - tankCentreY(itsSeen)));
  s.unsure = apart < TANK_BOX_SIZE + 2.0 * 3.3 * s.ahead ? 3.3 * s.ahead : 0.0;

  // Its aim strays: where it believes the other tank goes is off by the slip.
  for (TankSight& place : s.path) {
    place.x += mind.slipX;
    place.y += mind.slipY;
  }

  // The other tank's shots that can come near it within the horizon, wherever it drives.
  s.threatCount = 0;
  for (const ShotSight& shot : seen.shots[other]) {
    if (!shot.active) continue;
    Threat& threat = s.threats[s.threatCount];
    threat.x = shot.x;
    threat.y = shot.y;
    threat.vx = -sinOfHeading(shot.heading) * SHOT_SPEED;
    threat.vy = -cosOfHeading(shot.heading) * SHOT_SPEED;
    threat.first = 1;
    threat.steps = flightSteps(shot, s.ahead + HORIZON);
    if (withinReach(threat, s.me, s.ahead)) ++s.threatCount;
  }

  s.unseenCount = 0;
  for (int k = 1; k <= s.ahead + LOOKOUT && s.unseenCount < MOST_UNSEEN; k += 2) {
    // Fired in frame k: from where it stood before that frame's motion, with that frame's heading.
    TankSight shooter = s.path[k - 1];
    shooter.heading = s.path[k].heading;
    const double facing =
        std::fabs(wrapAngle(angleToward(tankCentreX(s.me) - tankCentreX(shooter),
                                        tankCentreY(s.me) - tankCentreY(shooter)) -
                            angleOfHeading(shooter.heading)));
    if (facing > 0.5) continue;
    ShotSight flying = spawnShot(shooter);
    Threat& threat = s.unseen[s.unseenCount];
    threat.vx = -sinOfHeading(shooter.heading) * SHOT_SPEED;
    threat.vy = -cosOfHeading(shooter.heading) * SHOT_SPEED;
    threat.x = flying.x + (1 - k) * threat.vx;
    threat.y = flying.y + (1 - k) * threat.vy;
    threat.first = k;
    threat.steps = k - 1 + flightSteps(flying, s.ahead + HORIZON - (k - 1));
    if (withinReach(threat, s.me, s.ahead)) ++s.unseenCount;
  }
  // A tank that has stood for a while is a turret: no side of it is safer than another, and it
  // can be fought from afar.
  s.turret = true;
  for (int k = 0; k < TURRET_FRAMES && s.turret; ++k) {
    s.turret = seenAt(mind, std::max(0, seenFrame - k)).tanks[other].speed == 0.0;
  }
  s.reach = last.speed < 1.0 ? 1000.0 : FIGHTING_RANGE;

  // A match that drags on, or a lull in which nobody fires, makes it bolder.
  const int quiet = mind.quiet[seenFrame % MEMORY_FRAMES];
  s.urgency = std::max(std::clamp((now - 1500) / 3000.0, 0.0, 1.0),
                       std::clamp((quiet - 150) / 450.0, 0.0, 1.0));
}

const TankSight& otherAt(const Situation& s, int k) {
  return s.path[std::clamp(k, 0, PATH_FRAMES - 1)];
}

// How wide of the bird a line of fire must pass: the least, and how much wider at most a match's
// manner may want the lines it drives to.
constexpr double LINE_CLEARANCE = 30.0;
constexpr double WIDEST_FLANK = 120.0;
// A level with at least this much to gain from holding its aim fires only now and then.
constexpr double HOLDS_ITS_AIM = 0.5;

// How good a place and heading is, some frames on. With a clear line to the other tank and in
// range: aimed at where it will be. Otherwise: on the way to its post. Always: out of the other
// tank's line of fire, not too near it, and moving.
double judge(const Situation& s, const TankSight& me, int framesOn) {
  const TankSight& other = otherAt(s, s.ahead + framesOn);
  const double mx = tankCentreX(me), my = tankCentreY(me);
  const double ox = tankCentreX(other), oy = tankCentreY(other);
  const double distance = length(ox - mx, oy - my);
  const TankSight& later = otherAt(s, s.ahead + framesOn + static_cast<int>(distance / SHOT_SPEED));
  const double lx = tankCentreX(later), ly = tankCentreY(later);
  const double heading = angleOfHeading(me.heading);
  // Within this angle of the line between the centres a shot meets the box.
  const double window = arcTangent(16.0, std::max(distance, 1.0));
  const bool myLine = !birdBetween(mx, my, lx, ly, s.clearance) && distance < s.reach;
  const bool itsLine = !birdBetween(ox, oy, mx, my, LINE_CLEARANCE) && distance < s.reach;
  const double aim = std::fabs(wrapAngle(angleToward(lx - mx, ly - my) - heading));
  const double exposure =
      std::fabs(wrapAngle(angleToward(mx - ox, my - oy) - angleOfHeading(other.heading)));

  double cost = 0.0;
  const double toPost = length(s.postX - mx, s.postY - my);
  const double bearing = std::fabs(wrapAngle(angleToward(s.postX - mx, s.postY - my) - heading));
  if (s.movingOn || s.opening || s.away) {
    // On its way somewhere it chose to go, the place counts with a line of fire or without; a
    // line it only takes on the way, and none while it keeps away.
    cost += COST_POST * toPost / 100.0 + COST_AIM * 0.5 * bearing / PI;
    if (myLine && !s.away) cost += COST_AIM * aim / PI;
  } else if (myLine) {
    cost += COST_AIM * aim / PI;
    // Aimed: a level that fires only now and then must hold its aim to fire at all.
    if (aim < window) cost -= COST_SOLUTION * s.holdAim * (1.0 - framesOn / (2.0 * HORIZON));
  } else {
    cost += COST_AIM + COST_POST * toPost / 100.0 + COST_AIM * 0.5 * bearing / PI;
  }
  if (itsLine) {
    // Tanks turn alike: the one nearer its aim fires first.
    const double calm = 1.0 - 0.7 * s.urgency;
    if (exposure < 1.5 * window) {
      cost += COST_EXPOSED * calm;
    } else if (exposure < (myLine ? aim : PI)) {
      cost += COST_EXPOSED * 0.5 * calm * (1.0 - exposure / PI);
    }
  }
  const double nearest = 70.0 - 30.0 * s.urgency;
  if (distance < nearest) cost += COST_RANGE * (nearest - distance) / nearest;
  if (me.speed < 1.0) cost += COST_SLOW;
  return cost;
}

// The post: a place at a fair range from where the other tank is going, with a clear line to it,
// off the walls and the bird, not in front of it, and not far to drive to. Kept while it serves.
void choosePost(const Mind& mind, Situation& s) {
  const TankSight& other = otherAt(s, s.ahead + 20);
  const double ox = tankCentreX(other), oy = tankCentreY(other);
  if (mind.awayLeft > 0 || mind.movingLeft > 0) {
    s.postX = mind.postX;
    s.postY = mind.postY;
    return;
  }
  const Manner& manner = mind.manner;
  const double mx = tankCentreX(s.me), my = tankCentreY(s.me);
  if (mind.opening) {
    s.postX = manner.firstX;
    s.postY = manner.firstY;
    return;
  }
  const double range = (s.turret ? 250.0 : 170.0) * manner.range - 80.0 * s.urgency;
  const double facing = angleOfHeading(other.heading);
  const bool keeping = mind.postFrames < manner.keepFrames && !s.movingOn;
  // Round the other tank every 20 degrees, by the headings' own steps.
  constexpr int CANDIDATES = 18;
  double bestScore = 0.0;
  bool found = false;
  for (int k = -1; k < CANDIDATES; ++k) {
    double px, py;
    if (k < 0) {
      if (mind.frames == 0) continue;
      px = mind.postX;
      py = mind.postY;
    } else {
      px = ox - range * sinOfHeading(20 * k);
      py = oy - range * cosOfHeading(20 * k);
    }
    if (px < 70.0 || px > 570.0 || py < 70.0 || py > 410.0) continue;
    if (length(px - BIRD_CENTRE_X, py - BIRD_CENTRE_Y) < 75.0) continue;
    if (birdBetween(px, py, ox, oy, s.clearance + 10.0)) continue;
    double score = length(px - mx, py - my);
    if (!s.turret && std::fabs(wrapAngle(angleToward(px - ox, py - oy) - facing)) < 0.5) {
      score += 150.0;
    }
    if (birdBetween(mx, my, px, py, 50.0)) {
      score += 80.0;
      // Round the bird its own way.
      const double side = (BIRD_CENTRE_X - mx) * (py - my) - (BIRD_CENTRE_Y - my) * (px - mx);
      if ((side > 0.0 ? 1 : -1) != manner.roundWay) score += 60.0;
    }
    // Having held a line of fire long enough without a shot, it goes somewhere else.
    if (s.movingOn && length(px - mx, py - my) < 100.0) score += 150.0;
    // The post it had, if still good, wins against a slightly better one for a while.
    if (k < 0) score += keeping ? -40.0 : s.movingOn ? 200.0 : 0.0;
    if (!found || score < bestScore) {
      bestScore = score;
      s.postX = px;
      s.postY = py;
      found = true;
    }
  }
  if (!found) {
    s.postX = 320.0;
    s.postY = oy < 240.0 ? 400.0 : 80.0;
  }
}

// Where a shot fired from (mx, my) at a heading, `frame` frames on, finds the other tank when it
// gets that far: the way there, and how far along and across the heading that is.
struct ShotLine {
  double distance;  // to the other tank as the shot is fired
  double dx, dy;
  double along, across;
};

ShotLine shotLine(const Situation& s, double mx, double my, int32_t heading, int frame) {
  ShotLine line;
  const TankSight& other = otherAt(s, s.ahead + frame);
  line.distance = length(tankCentreX(other) - mx, tankCentreY(other) - my);
  const TankSight& later =
      otherAt(s, s.ahead + frame + static_cast<int>(line.distance / SHOT_SPEED));
  line.dx = tankCentreX(later) - mx;
  line.dy = tankCentreY(later) - my;
  const double ux = -sinOfHeading(heading), uy = -cosOfHeading(heading);
  line.along = line.dx * ux + line.dy * uy;
  line.across = std::fabs(line.dx * uy - line.dy * ux);
  return line;
}

// The first frame up to `last` in which a shot fired on the way would be aimed at the other tank,
// clear of the bird, in range; 0 when none is. A shot takes the frame's heading from where the
// tank stood before the frame's motion.
int firstAimedFrame(const Situation& s, const TankSight (&places)[HORIZON + 1], int last) {
  // Every other frame: a heading sweeping past the other tank at the quickest turn stays on its
  // box for two frames or more at any range a shot is worth taking from.
  for (int j = 1; j <= last; j += 2) {
    const double mx = tankCentreX(places[j - 1]), my = tankCentreY(places[j - 1]);
    const ShotLine line = shotLine(s, mx, my, places[j].heading, j);
    if (line.distance >= s.reach || line.along <= 0.0 || line.across > TANK_BOX_SIZE / 2.0) {
      continue;
    }
    if (birdBetween(mx, my, mx + line.dx, my + line.dy, s.clearance)) continue;
    return j;
  }
  return 0;
}

double weighWay(const Situation& s, const Way& way) {
  const TankInputs first = inputsOf(way.turn, way.throttle);
  const TankInputs then = inputsOf(way.thenTurn, way.thenThrottle);
  // The whole way first, up to the bird if it runs onto it; then each shot over the frames it can
  // reach the tank in, which are few for most.
  TankSight places[HORIZON + 1];
  double wallAndBird[HORIZON + 1];
  places[0] = s.me;
  int end = HORIZON + 1;  // the frame the match would be lost in, if any
  bool onBird = false;
  for (int j = 1; j <= HORIZON; ++j) {
    places[j] = places[j - 1];
    TankSight& me = places[j];
    wallAndBird[j] =
        stepSight(me, j <= way.frames ? first : then) && me.speed > 0.0 ? COST_WALL : 0.0;
    if (tankMeetsBird(me, 0.0)) {
      end = j;
      onBird = true;
      break;
    }
    // Near the bird is where a misjudgement costs the match: kept clear of, but not a wall.
    if (tankMeetsBird(me, BIRD_MARGIN_TANK + s.unsure)) wallAndBird[j] += COST_NEAR_BIRD;
  }
  for (int t = 0; t < s.threatCount; ++t) {
    const Threat& threat = s.threats[t];
    const int last = std::min(threat.steps, s.ahead + end - 1);
    for (int step = std::max(threat.first, s.ahead + 1); step <= last; ++step) {
      if (shotMeetsTank(threat.x + threat.vx * step, threat.y + threat.vy * step,
                        places[step - s.ahead], SHOT_MARGIN)) {
        end = step - s.ahead;
        onBird = false;
        break;
      }
    }
  }

  double cost = 0.0;
  const int safe = end - 1;  // the frames that count in full
  for (int j = 1; j <= safe; ++j) cost += wallAndBird[j];
  for (int t = 0; t < s.unseenCount; ++t) {
    const Threat& threat = s.unseen[t];
    const int last = std::min(threat.steps, s.ahead + safe);
    for (int step = std::max(threat.first, s.ahead + 1); step <= last; ++step) {
      if (shotMeetsTank(threat.x + threat.vx * step, threat.y + threat.vy * step,
                        places[step - s.ahead], SHOT_MARGIN)) {
        // The later it sees, the nearer such a shot is before it can get out of its way.
        cost += COST_IN_LINE * (1.0 + s.ahead) * (1.0 - s.urgency);
        break;
      }
    }
  }
  for (const int j : JUDGED_AT) {
    if (j <= safe) cost += judge(s, places[j], j);
  }
  // The first frame of the way in which a shot would meet the other tank: what all the driving
  // is for, and the sooner the better.
  if (const int aimed = s.away ? 0 : firstAimedFrame(s, places, safe); aimed > 0) {
    cost -= COST_SOLUTION * (1.0 - aimed / (2.0 * HORIZON));
  }
  if (end <= HORIZON) {
    const double left = HORIZON - end + 1;
    // The frame it is lost in counts its wall, and its nearness to the bird when a shot ends it.
    cost +=
        onBird ? wallAndBird[end] + COST_BIRD * left : wallAndBird[end] + COST_HIT * left / HORIZON;
  }
  return cost;
}

// Whether a shot fired by the tank as it stands meets the other tank before it leaves the zone,
// and never crosses the bird on its whole way.
// `later` frames from now, when the shot would be fired.
bool shotWouldHit(const Situation& s, const TankSight& shooter, int later = 0) {
  ShotSight shot = spawnShot(shooter);
  bool hits = false;
  for (int k = 1; stepShot(shot); ++k) {
    if (shotMeetsBird(shot.x, shot.y, BIRD_MARGIN_SHOT + s.unsure)) return false;
    if (!hits && shotMeetsTank(shot.x, shot.y, otherAt(s, s.ahead + later + k), 0.0)) hits = true;
  }
  return hits;
}

// A shot it could have by turning one way for a few frames, holding its throttle: the turn (+1
// or -1) that brings it soonest, if the swing there and back out is safe; 0 when none does. Each
// frame of a swing is first judged by the angle alone; only a heading that may be aimed is tried
// with a shot. A level that fires at once takes any shot; one that must hold its aim to fire
// swings only onto a line it would drive to, as wide of the bird as its manner wants: else every
// match of it would hold the same first line past the bird.
int swingToShot(const Situation& s, int throttle) {
  const bool holding = s.holdAim >= HOLDS_ITS_AIM;
  int best = 0, soonest = SWING_FRAMES + 1;
  for (const int turn : {1, -1}) {
    const TankInputs turning = inputsOf(turn, throttle);
    TankSight before = s.me;  // where the tank stands as the frame begins
    for (int frames = 1; frames < soonest; ++frames) {
      TankSight shooter = before;
      steerSight(shooter, turning);
      const ShotLine line =
          shotLine(s, tankCentreX(before), tankCentreY(before), shooter.heading, frames);
      const double bx = tankCentreX(before), by = tankCentreY(before);
      if (frames > 1 && line.along > 0.0 && line.across < TANK_BOX_SIZE / 2.0 + SHOT_BOX_SIZE &&
          !(holding && birdBetween(bx, by, bx + line.dx, by + line.dy, s.clearance)) &&
          shotWouldHit(s, shooter, frames - 1)) {
        if (weighWay(s, {turn, throttle, frames, -turn, throttle}) < COST_HIT / HORIZON) {
          best = turn;
          soonest = frames;
        }
        break;
      }
      stepSight(before, turning);
    }
  }
  return best;
}

// Whether one of its shots in flight is on its way to the other tank already.
bool shotOnItsWay(const Situation& s) {
  for (const ShotSight& flying : s.mine) {
    if (!flying.active) continue;
    ShotSight shot = flying;
    for (int k = 1; k <= FLIGHT_FRAMES && stepShot(shot); ++k) {
      if (shotMeetsTank(shot.x, shot.y, otherAt(s, s.ahead + k), 0.0)) return true;
    }
  }
  return false;
}

int shotsInFlight(const Situation& s) {
  int flying = 0;
  for (const ShotSight& shot : s.mine) flying += shot.active ? 1 : 0;
  return flying;
}

void strayAim(Mind& mind, const Situation& s) {
  if (--mind.slipFrames > 0) return;
  const TankSight& other = otherAt(s, s.ahead);
  const double distance =
      length(tankCentreX(other) - tankCentreX(s.me), tankCentreY(other) - tankCentreY(s.me));
  // The sum of two rolls leans to the middle, as misjudgements do.
  const double spread = mind.level.aimError * distance;
  mind.slipX = (rollUnit(mind.dice) + rollUnit(mind.dice) - 1.0) * spread;
  mind.slipY = (rollUnit(mind.dice) + rollUnit(mind.dice) - 1.0) * spread;
  mind.slipFrames = rollInt(mind.dice, 8, 20);
}

// The opening: it waits as long as it chose, turning where it stands toward the place it goes
// first, and drives there at its chosen pace once that is no longer behind it.
Way openingWay(const Mind& mind, const Situation& s) {
  const Manner& manner = mind.manner;
  const double off =
      wrapAngle(angleToward(manner.firstX - tankCentreX(s.me), manner.firstY - tankCentreY(s.me)) -
                angleOfHeading(s.me.heading));
  const int turn = off > 0.03 ? 1 : off < -0.03 ? -1 : 0;
  const bool ahead = std::fabs(off) < PI / 2.0;
  const bool driving = mind.frames >= manner.startFrames && ahead;
  const int throttle =
      driving ? (s.me.speed < manner.openingSpeed ? 1 : 0) : (s.me.speed > 0.0 && !ahead ? -1 : 0);
  return {turn, throttle, HORIZON, 0, 0};
}

Manner throwManner(Dice& dice, TankColour colour) {
  Manner manner;
  // Anywhere in its own half, off the walls and the bird.
  const double x = rollBetween(dice, 80.0, 250.0);
  manner.firstX = colour == COLOUR_BLUE ? x : 640.0 - x;
  manner.firstY = rollBetween(dice, 80.0, 400.0);
  manner.openingFrames = rollInt(dice, 40, 120);
  manner.startFrames = rollInt(dice, 0, 90);
  manner.openingSpeed = rollBetween(dice, 1.8, SPEED_CAP);
  manner.roundWay = rollChance(dice, 0.5) ? 1 : -1;
  manner.range = rollBetween(dice, 0.75, 1.3);
  manner.holdFrames = rollInt(dice, 30, 120);
  manner.keepFrames = rollInt(dice, 40, 160);
  manner.changeCost = rollBetween(dice, 1.0, 4.0);
  manner.orbitTurn = rollBetween(dice, 1.6, 3.0);
  manner.awayFrames = rollInt(dice, 60, 180);
  manner.flank = rollBetween(dice, 0.0, WIDEST_FLANK);
  return manner;
}

double bearingFromBird(const TankSight& tank) {
  return arcTangent(tankCentreY(tank) - BIRD_CENTRE_Y, tankCentreX(tank) - BIRD_CENTRE_X);
}

// Its own way round the bird since a shot was last fired, from where it believes it is: once
// that has gone most of a circle, it keeps away from the bird for a while, and then goes round
// the other way, which breaks a round in which the bird stays between the tanks.
void watchOrbit(Mind& mind, const Situation& s, int quiet) {
  const double bearing = bearingFromBird(s.me);
  // A tank that stands does not go round with it: there a line is found by going round.
  mind.orbit = quiet == 0 || s.turret ? 0.0 : mind.orbit + wrapAngle(bearing - mind.bearing);
  mind.bearing = bearing;
  if (mind.awayLeft > 0) {
    --mind.awayLeft;
    return;
  }
  if (std::fabs(mind.orbit) < mind.manner.orbitTurn) return;
  mind.awayLeft = mind.manner.awayFrames;
  mind.orbit = 0.0;
  mind.manner.roundWay = -mind.manner.roundWay;
  // Straight out from the bird, as far as the walls allow.
  const double dx = tankCentreX(s.me) - BIRD_CENTRE_X, dy = tankCentreY(s.me) - BIRD_CENTRE_Y;
  const double out = AWAY_FROM_BIRD / std::max(length(dx, dy), 1.0);
  mind.postX = std::clamp(BIRD_CENTRE_X + dx * out, 70.0, 570.0);
  mind.postY = std::clamp(BIRD_CENTRE_Y + dy * out, 70.0, 410.0);
}

}  // namespace

Mind newMind(TankColour colour, const Level& level) {
  Mind mind{};
  mind.colour = colour;
  mind.level = level;
  return mind;
}

void beginMatch(Mind& mind, const MatchState& state, long matchNumber) {
  const Mind fresh = newMind(mind.colour, mind.level);
  mind = fresh;
  mind.dice = seededDice(static_cast<uint64_t>(matchNumber) * 2 + mind.colour);
  mind.manner = throwManner(mind.dice, mind.colour);
  mind.opening = true;
  mind.seen[0] = seeGame(state);
  mind.bearing = bearingFromBird(mind.seen[0].tanks[mind.colour]);
  mind.pressed[0] = TankInputs{};
  // Its codes are up when a match begins: it pressed nothing on the result screen.
  mind.pressed[1] = TankInputs{};
}

void rememberFrame(Mind& mind, const MatchState& state) {
  const Sight& before = mind.seen[mind.frames % MEMORY_FRAMES];
  const int quietBefore = mind.quiet[mind.frames % MEMORY_FRAMES];
  ++mind.frames;
  Sight& now = mind.seen[mind.frames % MEMORY_FRAMES];
  now = seeGame(state);
  bool fired = false;
  for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
      fired = fired || (now.shots[colour][i].active && !before.shots[colour][i].active);
    }
  }
  mind.quiet[mind.frames % MEMORY_FRAMES] = fired ? 0 : quietBefore + 1;
}

TankInputs think(Mind& mind) {
  Situation s;
  foresee(mind, s);
  const int seenFrame = std::max(0, mind.frames - mind.level.reactionFrames);
  watchOrbit(mind, s, mind.quiet[seenFrame % MEMORY_FRAMES]);
  s.away = mind.awayLeft > 0;
  s.holdAim = 1.0 - mind.level.eagerness;
  // The bolder a lull makes it, the nearer the bird the lines it takes: a tank that stands still
  // is never out of reach for long.
  s.clearance = LINE_CLEARANCE + mind.manner.flank * (1.0 - s.urgency);
  // Long enough without a shot of its own, it goes somewhere else for a while, wherever it is.
  if (mind.movingLeft > 0) {
    --mind.movingLeft;
  } else if (mind.unfiredFrames > mind.manner.holdFrames) {
    mind.unfiredFrames = 0;
    mind.movingLeft = MOVING_ON_FRAMES;
    s.movingOn = true;
    choosePost(mind, s);
    mind.postX = s.postX;
    mind.postY = s.postY;
  }
  s.movingOn = mind.movingLeft > 0;
  // The opening lasts until it gets where it went first, or for as long as it chose.
  mind.opening =
      mind.opening && mind.frames < mind.manner.openingFrames &&
      length(tankCentreX(s.me) - mind.manner.firstX, tankCentreY(s.me) - mind.manner.firstY) > 40.0;
  s.opening = mind.opening;
  choosePost(mind, s);
  mind.postFrames = s.postX == mind.postX && s.postY == mind.postY ? mind.postFrames + 1 : 0;
  mind.postX = s.postX;
  mind.postY = s.postY;
  // The slip moves where it believes the other tank is; judged afresh now and then.
  strayAim(mind, s);

  int best = 0;
  double bestCost = 0.0;
  for (int w = 0; w < WAY_COUNT; ++w) {
    const double cost = weighWay(s, WAYS[w]) + (w == mind.plan ? 0.0 : mind.manner.changeCost);
    if (w == 0 || cost < bestCost) {
      best = w;
      bestCost = cost;
    }
  }
  mind.plan = best;
  TankInputs inputs = inputsOf(WAYS[best].turn, WAYS[best].throttle);
  // Its opening, unless that costs much more than the best way: a shot it sees, a wall, the bird.
  if (mind.opening) {
    const Way opening = openingWay(mind, s);
    if (weighWay(s, opening) < bestCost + OPENING_SLACK) {
      inputs = inputsOf(opening.turn, opening.throttle);
    }
  }

  // It fires with the heading this frame's turn gives, from where it stands before moving. When the
  // way it chose gives no shot this frame but another turn would, and that turn is safe, it takes
  // that turn: a frame sooner decides many a duel.
  const TankSight& other = otherAt(s, s.ahead);
  const double distance =
      length(tankCentreX(other) - tankCentreX(s.me), tankCentreY(other) - tankCentreY(s.me));
  // Far off, a few shots at a time, so that some are left for when it counts.
  const int mostInFlight = distance < 150.0 ? SHOT_POOL_SIZE : distance < 300.0 ? 6 : 3;
  if (shotsInFlight(s) < mostInFlight) {
    constexpr int TURNS[] = {0, 1, -1};
    const Way& chosen = WAYS[best];
    bool aimed = false;
    for (int option = -1; option < 3; ++option) {
      const int turn = option < 0 ? chosen.turn : TURNS[option];
      if (option >= 0 && turn == chosen.turn) continue;
      const TankInputs tried = inputsOf(turn, chosen.throttle);
      TankSight shooter = s.me;
      steerSight(shooter, tried);
      if (!shotWouldHit(s, shooter)) continue;
      if (option >= 0 &&
          weighWay(s, {turn, chosen.throttle, HORIZON, 0, 0}) >= COST_HIT / HORIZON) {
        continue;
      }
      aimed = true;
      if (!shotOnItsWay(s) && rollChance(mind.dice, mind.level.eagerness)) {
        inputs = tried;
        inputs.fire = true;
      }
      break;
    }
    // No shot this frame: a few frames' turn that gives one is worth taking.
    if (!aimed && !s.away && !shotOnItsWay(s)) {
      if (const int turn = swingToShot(s, chosen.throttle); turn != 0) {
        inputs = inputsOf(turn, chosen.throttle);
      }
    }
  }
  mind.unfiredFrames = inputs.fire ? 0 : mind.unfiredFrames + 1;
  mind.pressed[(mind.frames + 1) % MEMORY_FRAMES] = inputs;
  return inputs;
}
