// Post chain, colour pass: clip-space geometry with a vertex colour (alpha blends).
#version 330 core

in vec2 a_position;
in vec4 a_color;
in vec2 a_textureUV;

out vec4 v_color;
out vec2 v_textureUV;

void main()
{
    v_color = a_color;
    v_textureUV = a_textureUV;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
