// Blitter fills: window-pixel positions projected by u_matrix, one colour per vertex.
#version 330 core

uniform mat4 u_matrix;

in vec2 a_position;
in vec4 a_color;

out vec4 v_color;

void main()
{
    v_color = a_color;
    gl_Position = u_matrix * vec4(a_position, 0.0, 1.0);
}
