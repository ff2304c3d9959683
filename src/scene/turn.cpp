/*
 * Frames a model for a full turn and rewrites a finished still scene into that animation.
 * frameTurn reads the atoms once for the box that places the axis, then has frameSpheres fit one
 * camera to the atoms at each angle of turnAngles. makeTurn edits the scene's lines afterwards
 * with the axis of the same TurnFraming. The atoms are turned only for the framing; in the scene
 * the camera, lights and fog turn instead.
 */
#include "scene/turn.h"

#include <cmath>
#include <cstdio>

namespace sg {

namespace {

// Four decimals, as the scene's other numbers; -0 is written as 0.
std::string decimal(double value) {
  char buffer[64];
  // Adding 0.0 turns -0 into 0, but -0.00001 still prints as -0.0000, hence the comparison below.
  std::snprintf(buffer, sizeof buffer, "%.4f", value + 0.0);
  const std::string text = buffer;
  return text == "-0.0000" ? "0.0000" : text;
}

std::string vector3(const Vector3& v) {
  return "<" + decimal(v.x) + ", " + decimal(v.y) + ", " + decimal(v.z) + ">";
}

// Where the braces of the statement that starts at line `from` balance: that line.
std::size_t statementEnd(const std::vector<std::string>& lines, std::size_t from) {
  // Line `from` must hold the opening brace, or depth is still 0 after it and that line is
  // returned as the end. Braces in comments and strings count too.
  int depth = 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    for (const char c : lines[i]) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (depth <= 0) return i;
  }
  return lines.size() - 1;
}

constexpr std::string_view kTurned = "transform { Sphergen_Turn }";

}  // namespace

std::vector<TurnAngle> turnAngles() {
  // cos(a / 2) = sqrt((1 + cos a) / 2) and sin(a / 2) = sin a / (2 cos(a / 2)), three times
  // from a right angle: 11.25 degrees.
  TurnAngle step{0, 1};
  // The first pass takes cosine 0 and sine 1 to 0.7071 each, 45 degrees; the next two give 22.5
  // and 11.25.
  for (int i = 0; i < 3; ++i) {
    const double half = std::sqrt((1 + step.cosine) / 2);
    step = {half, step.sine / (2 * half)};
  }
  std::vector<TurnAngle> angles{{1, 0}};
  while (angles.size() < kTurnCopies) {
    const TurnAngle& a = angles.back();
    angles.push_back(
        {a.cosine * step.cosine - a.sine * step.sine, a.sine * step.cosine + a.cosine * step.sine});
  }
  return angles;
}

TurnFraming frameTurn(const std::vector<std::string>& baseNames, const SceneModel& model,
                      const ViewAxes& axes, int width, int height, bool orthographic) {
  const auto eachAtom = [&](const SphereVisit& visit) {
    if (model.atoms == 0) return;
    for (const std::string& baseName : baseNames) {
      forEachAtomIn(baseName, [&visit](const AtomRecord& atom) {
        visit(Vector3{atom.x, atom.y, atom.z}, atom.radius);
      });
    }
  };
  // The axis runs through the middle of the box's width and depth.
  ViewBounds bounds;
  eachAtom([&](const Vector3& c, double r) { widenBounds(bounds, axes, c, r); });
  TurnFraming turn;
  // A box from -2 to 4 across puts the axis at 1 across. The up part is left out, since any point
  // of the axis will do; without atoms the point keeps its default.
  if (!bounds.empty) {
    turn.axisPoint = 0.5 * (bounds.low.x + bounds.high.x) * axes.across +
                     0.5 * (bounds.low.z + bounds.high.z) * axes.toward;
  }
  const std::vector<TurnAngle> angles = turnAngles();
  turn.framing = frameSpheres(axes, width, height, orthographic, [&](const SphereVisit& visit) {
    // Each call of this source reads the data files again and passes on 32 spheres per atom.
    // Positions are split along the view's axes, turned and put together again, which needs axes
    // of length 1 at right angles. At 90 degrees, across 1 and toward 0 become across 0 and toward
    // 1.
    eachAtom([&](const Vector3& c, double r) {
      const Vector3 p = c - turn.axisPoint;
      const double across = dot(p, axes.across);
      const double up = dot(p, axes.up);
      const double toward = dot(p, axes.toward);
      for (const TurnAngle& a : angles) {
        const double turnedAcross = across * a.cosine - toward * a.sine;
        const double turnedToward = across * a.sine + toward * a.cosine;
        visit(
            turn.axisPoint + turnedAcross * axes.across + up * axes.up + turnedToward * axes.toward,
            r);
      }
    });
  });
  return turn;
}

std::vector<std::string> animationOptions(int frames, bool cyclic) {
  std::vector<std::string> options{"+KFI1", "+KFF" + std::to_string(frames), "+KI0", "+KF1"};
  // With +KC, frame 8 of 8 is at clock 7/8, or 315 degrees; at clock 1 it would repeat frame 1.
  if (cyclic) options.emplace_back("+KC");
  return options;
}

void makeTurn(std::vector<std::string>& lines, const TurnFraming& turn, int frames) {
  const Vector3& up = turn.framing.axes.up;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (line.starts_with("//   povray +I")) {
      // Jitter off: a frame's pixels are then the same in any run of the frames.
      line += " -J";
      for (const std::string& option : animationOptions(frames, true)) line += " " + option;
      continue;
    }
    const bool camera = line.starts_with("camera {");
    // Only statements that begin a line with exactly these words are turned. The camera must come
    // before the others, as the transform they name is declared just above it.
    if (!camera && !line.starts_with("light_source {") && !line.starts_with("fog {")) continue;
    if (camera) {
      const std::vector<std::string> declared{
          "// The turn: the camera, the lights and the depth cue turn 360 * clock degrees about",
          "// the axis along the view's up through the middle of the atoms' box, in " +
              std::to_string(frames) + " frames",
          "// from clock 0 (a cyclic animation: frame k renders at clock (k - 1) / " +
              std::to_string(frames) + ").",
          "// Each axis of the model's frame turned, the rows of the turn's matrix.",
          "#declare Sphergen_Angle = 360 * clock;",
          "#declare Sphergen_Axis = " + vector3(up) + ";",
          "#declare Sphergen_X = vaxis_rotate(x, Sphergen_Axis, Sphergen_Angle);",
          "#declare Sphergen_Y = vaxis_rotate(y, Sphergen_Axis, Sphergen_Angle);",
          "#declare Sphergen_Z = vaxis_rotate(z, Sphergen_Axis, Sphergen_Angle);",
          "#declare Sphergen_Turn = transform {",
          "  translate -" + vector3(turn.axisPoint),
          "  matrix <Sphergen_X.x, Sphergen_X.y, Sphergen_X.z, Sphergen_Y.x, Sphergen_Y.y, "
          "Sphergen_Y.z,",
          "          Sphergen_Z.x, Sphergen_Z.y, Sphergen_Z.z, 0, 0, 0>",
          "  translate " + vector3(turn.axisPoint),
          "}",
      };
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), declared.begin(),
                   declared.end());
      // Back to the camera's line, now further down. The insertion may have moved the strings, so
      // `line` must not be used from here on.
      i += declared.size();
    }
    const std::size_t end = statementEnd(lines, i);
    std::string& last = lines[end];
    // The transform goes last in the statement so that it acts on what was set before it; a
    // one-line statement gets it before its final brace.
    if (last == "}") {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), "  " + std::string(kTurned));
    } else {
      last.insert(last.rfind('}'), std::string(kTurned) + " ");
    }
    i = end;
  }
}

}  // namespace sg
