// Lit meshes: flat faces in world space, diffusely lit by the sun in view space.
#version 330 core

uniform mat4 MVP;
uniform mat3 NormalMatrix;  // the view's rotation
uniform vec4 LightPosition; // sun direction in view space (w = 0)
uniform vec3 Ka;            // ambient factors
uniform vec3 Kd;            // diffuse factors

in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;

out vec4 v_color;

void main()
{
    vec3 n = NormalMatrix * a_normal;
    float lengthN = length(n);
    n = lengthN > 1e-8 ? n / lengthN : n;
    vec3 l = LightPosition.xyz;
    float lengthL = length(l);
    l = lengthL > 1e-8 ? l / lengthL : l;
    float diffuse = max(dot(n, l), 0.0);
    v_color = vec4(a_color.rgb * (Ka + Kd * diffuse), a_color.a);
    gl_Position = MVP * vec4(a_position, 1.0);
}
