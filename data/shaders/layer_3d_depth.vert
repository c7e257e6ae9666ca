// Shadow meshes: positions (already in world space) seen from the sun.
#version 330 core

uniform mat4 MVP;

in vec3 a_position;

void main()
{
    gl_Position = MVP * vec4(a_position, 1.0);
}
