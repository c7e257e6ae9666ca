// Blitter textures: window-pixel positions projected by u_matrix; texel coordinates
// scaled to 0..1 by u_textureScale (1 / texture size).
#version 330 core

uniform mat4 u_matrix;
uniform vec2 u_textureScale;

in vec2 a_position;
in vec4 a_color;
in vec2 a_textureUV;

out vec4 v_color;
out vec2 v_textureUV;

void main()
{
    v_color = a_color;
    v_textureUV = a_textureUV * u_textureScale;
    gl_Position = u_matrix * vec4(a_position, 0.0, 1.0);
}
