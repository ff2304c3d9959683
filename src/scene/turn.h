// A turn: a scene whose camera turns a full circle about the picture's vertical axis, in
// POV-Ray's animation. Frame k of N is rendered at clock (k - 1) / N (a cyclic animation,
// +KC), and the camera, the lights and the depth cue turn by 360 * clock degrees about
// the axis that runs along the view's `up` through the middle of the atoms' box, so the
// model seems to turn before a fixed camera in a fixed light.
//
// One camera frames every frame: the atoms are framed as the spheres of 32 copies of the
// model turned about that axis (every 11.25 degrees), the envelope of the whole turn. A
// sphere between two copies reaches at most 1 - cos(5.625 degrees) = 0.5% of its distance
// from the axis beyond them, well inside the picture's margin (kFill). The copies' angles
// come from halving a right angle with square roots and multiplying the rotations out,
// so that every machine frames at the same bits.
#pragma once

#include <string>
#include <vector>

#include "scene/framing.h"
#include "scene/scene_file.h"

namespace sg {

constexpr int kTurnCopies = 32;

struct TurnFraming {
  Framing framing;
  Vector3 axisPoint;  // a point of the axis that the camera turns about
};

// The framing of the parts' atoms for a turn in this view (never turned to fit the
// picture: the turn is about the view's own `up`).
TurnFraming frameTurn(const std::vector<std::string>& baseNames, const SceneModel& model,
                      const ViewAxes& axes, int width, int height, bool orthographic);

// The cosines and sines of the copies' angles, k * 11.25 degrees for k = 0 to 31.
struct TurnAngle {
  double cosine = 1;
  double sine = 0;
};
std::vector<TurnAngle> turnAngles();

// The scene's lines made a turn of `frames` frames: the turn declared before the camera,
// the camera, each light_source and the fog turned by it, and the render command of the
// comment given the animation's options.
void makeTurn(std::vector<std::string>& lines, const TurnFraming& turn, int frames);

// The animation options that render the scene's frames, for POV-Ray's command line:
//   {"+KFI1", "+KFF8", "+KI0", "+KF1", "+KC"} for a turn of 8 frames, and without "+KC"
//   for 5 models.
std::vector<std::string> animationOptions(int frames, bool cyclic);

}  // namespace sg
