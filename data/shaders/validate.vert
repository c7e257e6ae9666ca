// Start-up check that the driver compiles and links GLSL 3.30 core programs:
// passes a position and a colour through.
#version 330 core

in vec2 a_position;
in vec4 a_color;

out vec4 v_color;

void main()
{
    v_color = a_color;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
