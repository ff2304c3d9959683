// A plain scene for an include file made by sphergen, set up for the bundled caffeine:
//
//   sphergen caffeine                  (in this directory: writes CAFFEINE.inc)
//   povray +Imolecule.pov +W640 +H480 +A -D  (writes molecule.png)
//
// Where this directory cannot be written (as /usr/share/sphergen, where the package puts
// it), copy it first: cp -r /usr/share/sphergen ~/caffeine && cd ~/caffeine
//
// For another molecule, change the #include at the end and the camera. sphergen-scene
// writes such a scene for any include file, with the colours and the camera worked out.

#version 3.7;
global_settings { assumed_gamma 1.0 }
background { color srgb <0.06, 0.07, 0.10> }

// Caffeine's atoms lie between x 3.1 and 10.8, y -2.4 and 4.0, z -10.6 and -6.3. The
// camera looks from +z, a little from above and the right. Its right vector points to -x:
// that makes POV-Ray's left-handed camera right-handed like the model's coordinates, so
// the picture is the molecule and not its mirror image. The aspect ratio is the image's.
camera {
  location <12, 10, 16>
  right -x*image_width/image_height
  up y
  angle 30
  look_at <6.9, 0.8, -8.5>
}
light_source { <-10, 40, 40> color rgb 1 }
light_source { <40, 10, 30> color rgb 0.35 shadowless }

// The textures molo0 to molo9. sphergen numbers the types in the order in which they
// first appear and names an atom's texture after the first digit of its type's number,
// so molo1 stands for the first type (and the tenth), molo2 for the second, and so on.
// In CAFFEINE.inc these are N, C, H and O; the others get colours of their own.
#declare Molecule_Finish = finish { ambient 0.1 diffuse 0.7 specular 0.4 roughness 0.02 }
#declare molo0 = texture { pigment { color srgb <0.85, 0.35, 0.75> } finish { Molecule_Finish } } // type value 0
#declare molo1 = texture { pigment { color srgb <0.19, 0.31, 0.97> } finish { Molecule_Finish } } // N: blue
#declare molo2 = texture { pigment { color srgb <0.56, 0.56, 0.56> } finish { Molecule_Finish } } // C: grey
#declare molo3 = texture { pigment { color srgb <1.00, 1.00, 1.00> } finish { Molecule_Finish } } // H: white
#declare molo4 = texture { pigment { color srgb <1.00, 0.05, 0.05> } finish { Molecule_Finish } } // O: red
#declare molo5 = texture { pigment { color srgb <1.00, 1.00, 0.19> } finish { Molecule_Finish } } // yellow
#declare molo6 = texture { pigment { color srgb <1.00, 0.50, 0.00> } finish { Molecule_Finish } } // orange
#declare molo7 = texture { pigment { color srgb <0.13, 0.55, 0.13> } finish { Molecule_Finish } } // dark green
#declare molo8 = texture { pigment { color srgb <0.58, 0.40, 0.74> } finish { Molecule_Finish } } // purple
#declare molo9 = texture { pigment { color srgb <0.09, 0.75, 0.81> } finish { Molecule_Finish } } // cyan

// The include file's vectors have no commas: it is written in the scene language of
// POV-Ray 1.0, which this scene switches to for the #include and back from after it.
#declare Saved_Version = version;
#version 1.0;
#include "CAFFEINE.inc"
#version Saved_Version;
